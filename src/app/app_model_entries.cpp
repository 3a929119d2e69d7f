// The popover's rows by tab, the featured event, and whether anything is saved.

#include <algorithm>
#include <unordered_set>

#include "app/app_model.hpp"

namespace pavisk {

// Builds a tab's rows from lists the model already holds and picks the event to feature, without
// changing the model. kindOf gives the item kind a tab lists, and nothing for today, which gets no
// rows here. completedEntries calls entries to leave out what the tab already shows, so a ticked
// item doesn't appear in both lists.
std::optional<ItemKind> kindOf(EntryTab tab) {
  switch (tab) {
    case EntryTab::today:
      return std::nullopt;
    case EntryTab::events:
      return ItemKind::event;
    case EntryTab::reminders:
      return ItemKind::reminder;
    case EntryTab::todos:
      return ItemKind::todo;
    case EntryTab::tasks:
      return ItemKind::task;
    case EntryTab::links:
      return ItemKind::bookmark;
    case EntryTab::notes:
      return ItemKind::note;
  }
  return std::nullopt;
}

// The prefix keeps rows of different types apart: bookmark 7 and note 7 give link:7 and note:7.
std::string Entry::id() const {
  if (const auto* item = std::get_if<PavItem>(&value))
    return "item:" + item->id;
  if (const auto* bookmark = std::get_if<Bookmark>(&value))
    return "link:" + std::to_string(bookmark->id);
  return "note:" + std::to_string(std::get<InboxNote>(value).id);
}

namespace {

// Dated before undated, earlier first; undated ones most recently changed first.
bool soonest(const PavItem& a, const PavItem& b) {
  const auto key = [](const PavItem& x) { return x.kind == ItemKind::event ? x.start : x.due; };
  const auto ka = key(a);
  const auto kb = key(b);
  if (ka && kb)
    return *ka < *kb;
  if (ka)
    return true;
  if (kb)
    return false;
  // An item without a change time counts as the oldest, so it goes last among the undated.
  return a.lastModified.value_or(Date::distantPast()) >
         b.lastModified.value_or(Date::distantPast());
}

}  // namespace

std::vector<Entry> AppModel::entries(EntryTab tab) const {
  std::vector<Entry> rows;
  switch (tab) {
    case EntryTab::today:
      return rows;
    case EntryTab::events:
      for (const PavItem& event : upcomingEvents.get())
        rows.push_back({event});
      return rows;
    case EntryTab::links:
      for (const Bookmark& bookmark : bookmarks.get())
        rows.push_back({bookmark});
      return rows;
    case EntryTab::notes:
      for (const InboxNote& note : notes.get())
        rows.push_back({note});
      return rows;
    default:
      break;
  }
  const ItemKind kind = *kindOf(tab);
  std::vector<PavItem> list;
  for (const PavItem& item : openItems.get()) {
    if (item.kind == kind)
      list.push_back(item);
  }
  // Fixed before ticked items are appended, so each is compared with the open items only; an item
  // in both lists keeps its open copy.
  const std::size_t openCount = list.size();
  for (const PavItem& ticked : checkedOff.get()) {
    if (ticked.kind != kind)
      continue;
    const bool shown = std::any_of(list.begin(), list.begin() + static_cast<long>(openCount),
                                   [&](const PavItem& open) { return open.id == ticked.id; });
    if (!shown)
      list.push_back(ticked);
  }
  std::stable_sort(list.begin(), list.end(), soonest);
  for (PavItem& item : list)
    rows.push_back({std::move(item)});
  return rows;
}

std::vector<PavItem> AppModel::completedEntries(EntryTab tab) const {
  if (tab != EntryTab::reminders && tab != EntryTab::todos && tab != EntryTab::tasks)
    return {};
  const ItemKind kind = *kindOf(tab);
  std::unordered_set<std::string> shown;
  for (const Entry& entry : entries(tab))
    shown.insert(std::get<PavItem>(entry.value).id);
  std::vector<PavItem> result;
  for (const PavItem& item : completed.get()) {
    if (item.kind == kind && !shown.count(item.id))
      result.push_back(item);
  }
  return result;
}

std::optional<PavItem> AppModel::nextEvent() const {
  const Date now = this->now();
  for (const PavItem& event : upcomingEvents.get()) {
    if (event.allDay || !event.start)
      continue;
    const double until = event.start->secondsSince1970() - now.secondsSince1970();
    // Less than 3 hours (10800 s) ahead, or begun under 15 minutes (900 s) ago and not over. Begun
    // 10 minutes ago, until is -600 and 600 < 900 passes. Without an end, the event counts as over
    // once it starts. The first match in list order wins.
    if (until < 10800) {
      if (*event.start > now)
        return event;
      const Date end = event.end.value_or(*event.start);
      if (end > now && -until < 900)
        return event;
    }
  }
  return std::nullopt;
}

// Ticked and completed items don't count here.
bool AppModel::hasAnyEntries() const {
  return !openItems->empty() || !upcomingEvents->empty() || !bookmarks->empty() || !notes->empty();
}

}  // namespace pavisk
