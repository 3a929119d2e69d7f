#pragma once

// The engine's own refusal of an action ("Which one? Send today, then e.g.
// done 2."). what() and description() are the text the user reads.

#include <stdexcept>
#include <string>

namespace pavisk {

class TargetError : public std::runtime_error {
 public:
  explicit TargetError(const std::string& description) : std::runtime_error(description) {}

  std::string description() const { return what(); }

  bool operator==(const TargetError& other) const { return description() == other.description(); }
};

}  // namespace pavisk
