#include "core/commands/command.hpp"

#include <array>

namespace pavisk {

namespace {

constexpr std::array<std::string_view, 4> kDashViews = {"today", "reminders", "cal", "links"};

}  // namespace

std::string_view rawValue(DashView view) {
  return kDashViews[static_cast<std::size_t>(view)];
}

std::optional<DashView> dashViewFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kDashViews.size(); ++i) {
    if (kDashViews[i] == raw)
      return static_cast<DashView>(i);
  }
  return std::nullopt;
}

std::string_view caseName(const Command& command) {
  static constexpr std::array<std::string_view, std::variant_size_v<Command>> kNames = {
      "list",   "links",   "find",       "done", "snooze", "move",  "edit",
      "delete", "confirm", "reclassify", "dash", "digest", "quiet", "replies",
      "alerts", "undo",    "digestNow",  "more", "status", "help"};
  return kNames[command.index()];
}

}  // namespace pavisk
