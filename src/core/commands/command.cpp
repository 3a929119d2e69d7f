/*
 * Translates dashboard views to and from their text through one shared table, so both directions
 * agree, and names a command by its position in the variant.
 */
#include "core/commands/command.hpp"

#include <array>

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr auto kDashViews = nameTable<DashView>({{DashView::today, "today"},
                                                 {DashView::reminders, "reminders"},
                                                 {DashView::cal, "cal"},
                                                 {DashView::links, "links"}});

}  // namespace

std::string_view rawValue(DashView view) {
  return kDashViews.name(view);
}

std::optional<DashView> dashViewFromRawValue(std::string_view raw) {
  return kDashViews.value(raw);
}

std::string_view caseName(const Command& command) {
  // Indexed by the variant's position, so the order here must follow the alternatives of Command:
  // DigestNow is at index 16 and so reads "digestNow". An extra name fails to compile.
  static constexpr std::array<std::string_view, std::variant_size_v<Command>> kNames = {
      "list",   "links",   "find",       "done", "snooze", "move",  "edit",
      "delete", "confirm", "reclassify", "dash", "digest", "quiet", "replies",
      "alerts", "undo",    "digestNow",  "more", "status", "help"};
  return kNames[command.index()];
}

}  // namespace pavisk
