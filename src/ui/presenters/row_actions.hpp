#pragma once

// What the menus of a row do: the context menu's entries with their symbols
// and actions, the hover snooze menu, the composer's tag menu, and the rows a
// deletion hides until the model has answered.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"
#include "model/pav_item.hpp"
#include "ui/presenters/today_overview.hpp"

namespace pavisk::ui {

enum class RowAction {
  toggle,
  tidy,
  snoozeHour,
  snoozeTomorrow,
  snoozeNextWeek,
  openInDashboard,
  open,
  copyTitle,
  remove,
  // Link and note rows.
  openLink,
  copyLink,
  copyNote,
};
std::string_view rawValue(RowAction action);
std::optional<RowAction> rowActionFromRawValue(std::string_view raw);
// The phrase a snooze action sends to the model; absent for other actions.
std::optional<std::string> snoozePhrase(RowAction action);

// One entry of a menu; a divider has no action.
struct MenuEntry {
  std::string title;
  std::string symbol;  // empty: no symbol
  std::optional<RowAction> action;
  bool destructive = false;
  bool isDivider() const { return !action; }
  bool operator==(const MenuEntry&) const = default;
};

// The context menu of an item row, in order, with dividers.
std::vector<MenuEntry> contextMenuEntries(const PavItem& item, bool done, bool modelAvailable);
// The hover snooze menu: "1 hour", "Tomorrow", "Next week".
std::vector<MenuEntry> snoozeMenuEntries();
// The context menu of a link row: "Open link", "Open in dashboard", "Copy
// link", a divider, "Delete".
std::vector<MenuEntry> linkMenuEntries();
// The context menu of a note row: "Open in dashboard", "Copy", a divider,
// "Delete".
std::vector<MenuEntry> noteMenuEntries();

// The tag menu: one entry per known tag ("#errands", inserting "#errands "),
// then "New tag…" inserting "#". Without tags the control inserts "#" at once.
struct TagChoice {
  std::string title;
  std::string inserted;
  bool operator==(const TagChoice&) const = default;
};
std::vector<TagChoice> tagChoices(const std::vector<std::string>& knownTags);

// Rows being deleted: hidden from the list at once, shown again when the
// model reports that the deletion failed. A deletion that went through keeps
// its row hidden until a reload no longer lists it (the model's refresh may
// still bring the old list once); an undo shows every such row again.
class RowDeletions {
 public:
  void started(const std::string& rowId) { hidden_.insert(rowId); }
  void failed(const std::string& rowId) {
    hidden_.erase(rowId);
    done_.erase(rowId);
  }
  void succeeded(const std::string& rowId) {
    if (hidden_.count(rowId))
      done_.insert(rowId);
  }
  // The lists were reloaded with these row ids present.
  void reloaded(const std::set<std::string>& listed);
  // Something was undone: a deleted row may be back.
  void undone();
  bool hides(const std::string& rowId) const { return hidden_.count(rowId) > 0; }
  std::vector<Entry> without(std::vector<Entry> entries) const;
  // The Today overview's lists without the hidden rows.
  TodayData without(TodayData data) const;

 private:
  std::set<std::string> hidden_;  // pending or done, not yet seen gone
  std::set<std::string> done_;    // the model reported success
};

}  // namespace pavisk::ui
