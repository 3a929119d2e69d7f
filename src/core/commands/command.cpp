#include "core/commands/command.hpp"

#include <array>

namespace pavisk {

std::string_view caseName(const Command& command) {
  static constexpr std::array<std::string_view, std::variant_size_v<Command>> kNames = {
      "list",   "links",   "find",       "done", "snooze", "move",  "edit",
      "delete", "confirm", "reclassify", "dash", "digest", "quiet", "replies",
      "alerts", "undo",    "digestNow",  "more", "status", "help"};
  return kNames[command.index()];
}

}  // namespace pavisk
