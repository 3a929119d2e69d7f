#pragma once

// The Lists settings page: the watched lists and calendars with their group
// titles and colour dots, and the two list names for new todos and tasks,
// which are checked and applied only when a field commits. Plain rules, no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/event_kit_store.hpp"
#include "core/sync/source_config.hpp"

namespace pavisk::ui {

using Source = EventKitStore::Source;

// The model's sources split by kind, each in the model's order.
struct SourceGroups {
  std::vector<Source> reminderLists;
  std::vector<Source> calendars;
};
SourceGroups splitSources(const std::vector<Source>& sources);

bool isWatched(const SourceConfig& config, const Source& source);
// "Reminder lists · 3 of 5": the title, the watched count and the total.
std::string sourceGroupTitle(std::string_view title, const std::vector<Source>& sources,
                             const SourceConfig& config);

// A "#rrggbb" colour text as 0xRRGGBB; absent for anything else (the dot is
// then gray).
std::optional<std::uint32_t> colorFromHex(const std::optional<std::string>& text);

// Which list name a field edits.
enum class ListField { todo, task };

// A list name as the user committed it: the configuration to save, or the
// reason it was refused (the field then shows the stored name again).
struct ListNameCommit {
  std::optional<SourceConfig> config;  // absent: nothing to save
  std::optional<std::string> refusal;
};
// Applies a committed name: trimmed of white space; refused when empty or
// naming the other list (in any letter case); nothing to save when it equals
// the stored name.
ListNameCommit commitListName(const SourceConfig& config, ListField field, std::string_view typed);

// The list names as typed and not yet committed. Every keystroke lands here
// and the field shows it; Return or leaving the field commits it, and a watch
// switch commits both before it saves the configuration, so a typed name is
// never lost to the switch's save.
class ListNameDrafts {
 public:
  void edit(ListField field, std::string typed) { draft(field) = std::move(typed); }
  bool pending(ListField field) const { return draft(field).has_value(); }
  // What the field shows: the typed text, else the stored name.
  std::string shown(const SourceConfig& config, ListField field) const;
  // Commits what the field holds now (`typed`), dropping its draft.
  ListNameCommit commit(const SourceConfig& config, ListField field, std::string_view typed);
  // Commits both pending drafts on top of `config`: the configuration to save
  // when a name changed, and the refusal of the last name refused (a refused
  // name keeps the stored one).
  ListNameCommit commitAll(const SourceConfig& config);

 private:
  std::optional<std::string>& draft(ListField field) {
    return field == ListField::todo ? todo_ : task_;
  }
  const std::optional<std::string>& draft(ListField field) const {
    return field == ListField::todo ? todo_ : task_;
  }
  std::optional<std::string> todo_, task_;
};

}  // namespace pavisk::ui
