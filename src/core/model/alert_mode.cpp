#include "core/model/alert_mode.hpp"

#include <array>

namespace pavisk {

namespace {

constexpr std::array<std::string_view, 3> kWords = {"unalarmed", "all", "off"};

}  // namespace

std::string_view rawValue(AlertMode mode) {
  return kWords[static_cast<std::size_t>(mode)];
}

std::optional<AlertMode> alertModeFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kWords.size(); ++i) {
    if (kWords[i] == raw)
      return static_cast<AlertMode>(i);
  }
  return std::nullopt;
}

}  // namespace pavisk
