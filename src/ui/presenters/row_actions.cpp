/*
 * Builds menus from titles: the row rules or a fixed list give the texts in order, and entryFor
 * turns each into a symbol, an action and a destructive mark. The snooze menu skips that lookup
 * and pairs the shared snooze choices with actions by position, the same positions snoozePhrase
 * uses. Separately, RowDeletions filters rows out of the lists by row id; an id goes from pending
 * to done to forgotten as started, succeeded and reloaded are called.
 */
#include "ui/presenters/row_actions.hpp"

#include <algorithm>

#include "ui/presenters/entry_tabs.hpp"
#include "ui/presenters/item_row.hpp"

namespace pavisk::ui {

namespace {

struct ActionName {
  RowAction action;
  std::string_view raw;
};
// Searched in both directions, by rawValue and rowActionFromRawValue, so an action left out here
// has an empty text and cannot be read back.
constexpr ActionName kActionNames[] = {
    {RowAction::toggle, "toggle"},
    {RowAction::tidy, "tidy"},
    {RowAction::snoozeHour, "snoozeHour"},
    {RowAction::snoozeTomorrow, "snoozeTomorrow"},
    {RowAction::snoozeNextWeek, "snoozeNextWeek"},
    {RowAction::openInDashboard, "openInDashboard"},
    {RowAction::open, "open"},
    {RowAction::copyTitle, "copyTitle"},
    {RowAction::remove, "remove"},
    {RowAction::openLink, "openLink"},
    {RowAction::copyLink, "copyLink"},
    {RowAction::copyNote, "copyNote"},
};

// The context menu's texts, as the row rules give them, with what they do.
MenuEntry entryFor(const std::string& title) {
  // Titles are matched on their exact text, so one reworded in the row rules falls through to the
  // last return and acts as a plain open.
  if (title == "-")
    return {"", "", std::nullopt, false};
  if (title == "Mark as done" || title == "Mark as not done")
    return {title, "", RowAction::toggle, false};
  if (title == "Tidy with Quenbo AI")
    return {title, "sparkles", RowAction::tidy, false};
  if (title == "Snooze 1 hour")
    return {title, "moon.zzz", RowAction::snoozeHour, false};
  if (title == "Tomorrow")
    return {title, "sunrise", RowAction::snoozeTomorrow, false};
  if (title == "Next week")
    return {title, "calendar", RowAction::snoozeNextWeek, false};
  if (title == "Open in dashboard")
    return {title, "", RowAction::openInDashboard, false};
  if (title == "Copy title")
    return {title, "", RowAction::copyTitle, false};
  if (title == "Delete")
    return {title, "trash", RowAction::remove, true};
  if (title == "Open link")
    return {title, "", RowAction::openLink, false};
  if (title == "Copy link")
    return {title, "", RowAction::copyLink, false};
  if (title == "Copy")
    return {title, "", RowAction::copyNote, false};
  // "Open in Calendar" / "Open Reminders".
  return {title, "", RowAction::open, false};
}

}  // namespace

std::string_view rawValue(RowAction action) {
  for (const ActionName& name : kActionNames) {
    if (name.action == action)
      return name.raw;
  }
  return {};
}

std::optional<RowAction> rowActionFromRawValue(std::string_view raw) {
  for (const ActionName& name : kActionNames) {
    if (name.raw == raw)
      return name.action;
  }
  return std::nullopt;
}

std::optional<std::string> snoozePhrase(RowAction action) {
  switch (action) {
    // The indexes rely on the order of snoozeChoices(). Reordering it would make the context
    // menu's fixed titles send another choice's phrase.
    case RowAction::snoozeHour:
      return snoozeChoices()[0].phrase;
    case RowAction::snoozeTomorrow:
      return snoozeChoices()[1].phrase;
    case RowAction::snoozeNextWeek:
      return snoozeChoices()[2].phrase;
    default:
      return std::nullopt;
  }
}

std::vector<MenuEntry> contextMenuEntries(const PavItem& item, bool done, bool modelAvailable) {
  std::vector<MenuEntry> entries;
  for (const std::string& title : contextMenu(item, done, modelAvailable))
    entries.push_back(entryFor(title));
  return entries;
}

std::vector<MenuEntry> snoozeMenuEntries() {
  const auto& choices = snoozeChoices();
  return {{choices[0].title, "", RowAction::snoozeHour, false},
          {choices[1].title, "", RowAction::snoozeTomorrow, false},
          {choices[2].title, "", RowAction::snoozeNextWeek, false}};
}

std::vector<MenuEntry> linkMenuEntries() {
  std::vector<MenuEntry> entries;
  for (const char* title : {"Open link", "Open in dashboard", "Copy link", "-", "Delete"})
    entries.push_back(entryFor(title));
  return entries;
}

std::vector<MenuEntry> noteMenuEntries() {
  std::vector<MenuEntry> entries;
  for (const char* title : {"Open in dashboard", "Copy", "-", "Delete"})
    entries.push_back(entryFor(title));
  return entries;
}

std::vector<TagChoice> tagChoices(const std::vector<std::string>& knownTags) {
  std::vector<TagChoice> choices;
  if (knownTags.empty())
    return choices;
  for (const std::string& tag : knownTags)
    choices.push_back({"#" + tag, "#" + tag + " "});
  choices.push_back({"New tag\u2026", "#"});
  return choices;
}

// Looks at done ids alone: a pending one stays hidden even when the lists already lack it. With a
// and b done and only a listed, b is forgotten and a stays hidden until a later reload.
void RowDeletions::reloaded(const std::set<std::string>& listed) {
  for (auto it = done_.begin(); it != done_.end();) {
    if (listed.count(*it)) {
      ++it;
      continue;
    }
    // Must come before the erase below, which destroys the id that *it refers to.
    hidden_.erase(*it);
    it = done_.erase(it);
  }
}

// Pending deletions stay hidden; just those already reported as successful come back.
void RowDeletions::undone() {
  for (const std::string& id : done_)
    hidden_.erase(id);
  done_.clear();
}

std::vector<Entry> RowDeletions::without(std::vector<Entry> entries) const {
  if (hidden_.empty())
    return entries;
  std::erase_if(entries, [this](const Entry& entry) { return hides(rowId(entry)); });
  return entries;
}

TodayData RowDeletions::without(TodayData data) const {
  if (hidden_.empty())
    return data;
  // Wrapping each value in an Entry gives it the same row id as in the entry lists, so one started
  // id hides the row in both.
  const auto hidden = [this](const auto& value) { return hides(rowId(Entry{value})); };
  for (auto* items : {&data.overdue, &data.dueToday, &data.events})
    std::erase_if(*items, hidden);
  std::erase_if(data.bookmarks, hidden);
  std::erase_if(data.notes, hidden);
  // The next event is held apart from the events list, so it needs its own check.
  if (data.nextEvent && hidden(*data.nextEvent))
    data.nextEvent.reset();
  return data;
}

}  // namespace pavisk::ui
