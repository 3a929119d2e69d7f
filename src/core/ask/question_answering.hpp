#pragma once

// The language-model answerer of questions about the saved entries. The
// engine holds one (or none) and asks it only while it reports itself
// available.

namespace pavisk {

class QuestionAnswering {
 public:
  virtual ~QuestionAnswering() = default;
  // Read afresh on every call; nothing is cached.
  virtual bool isAvailable() const = 0;
};

}  // namespace pavisk
