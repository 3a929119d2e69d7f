// The list views (today, a day, the week, todos, tasks, overdue, a tag, the
// saved links, a search) and the numbered lists they are written as. Every
// non-empty view replaces the channel's list context, so that "done 2" finds
// the entry shown as 2.

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/date_format.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

constexpr std::string_view kDayHeaderPattern = "EEE, MMM d";
constexpr int kTagLinkLimit = 10;
constexpr int kLinkLimit = 15;
constexpr int kFindLinkLimit = 10;
constexpr int kFindNoteLimit = 5;
constexpr std::size_t kNoteBodyLimit = 160;
// Up to this many entries a list reads its items' tags one by one.
constexpr std::size_t kListTagsOneByOne = 24;

// Whole days later by the calendar; a plain 24-hour step where the calendar
// cannot add them (only far outside any real date).
Date daysLater(const Calendar& calendar, Date day, int64_t days) {
  return calendar.addingDays(day, days).value_or(day.adding(86400.0 * static_cast<double>(days)));
}

// The items as entries, moved to the end of `to`. The views gather and sort
// their items by pointer into what they read, so that each item is moved
// only once, into its entry.
void appendItemEntries(std::vector<EngineEntry>& to, const std::vector<PavItem*>& items,
                       bool showDay) {
  to.reserve(to.size() + items.size());
  for (PavItem* item : items)
    to.push_back(EngineEntry::ofItem(std::move(*item), showDay));
}

// Every item of a reading, by pointer, in the order read.
std::vector<PavItem*> pointersIntoReading(std::vector<PavItem>& items) {
  std::vector<PavItem*> pointers;
  pointers.reserve(items.size());
  for (PavItem& item : items)
    pointers.push_back(&item);
  return pointers;
}

// One search result line of a note: its title and its body (the summary, or
// the plain text) on one line, the body cut to 160 characters.
std::string noteLine(const InboxNote& note) {
  std::string body = note.preview();
  std::replace(body.begin(), body.end(), '\n', ' ');
  if (text::graphemeCount(body) > kNoteBodyLimit)
    body = text::graphemePrefix(body, kNoteBodyLimit - 1) + "\u2026";
  const std::string title = note.title.value_or("");
  std::string line = "\U0001F4DD ";
  if (title.empty())
    return line + body;
  if (body.empty())
    return line + title;
  return line + title + ": " + body;
}

}  // namespace

NumberedList::Context Engine::listContext(Date now) const {
  return {now, calendar_, options_.quietListNames};
}

std::vector<std::string> Engine::indexTags(const std::string& itemID) {
  try {
    return store_.tags(itemID);
  } catch (const std::exception&) {
    // The line shows the note tags alone.
    return {};
  }
}

std::string Engine::numbered(std::string_view header, const std::vector<EngineEntry>& entries,
                             Date now) {
  // A long list reads every item's tags at once rather than one item at a time.
  std::optional<std::map<std::string, std::vector<std::string>>> allTags;
  if (entries.size() > kListTagsOneByOne) {
    try {
      allTags = store_.allItemTags();
    } catch (const std::exception&) {
      // Read one by one below.
    }
  }
  const NumberedList::Built built = NumberedList::build(
      header, entries, listContext(now),
      [this, &allTags](const std::string& itemID) -> std::vector<std::string> {
        if (!allTags)
          return indexTags(itemID);
        const auto found = allTags->find(itemID);
        return found == allTags->end() ? std::vector<std::string>{} : found->second;
      });
  store_.setListContext(built.rows, now, channel_);
  return built.text;
}

std::string Engine::line(std::int64_t n, const EngineEntry& entry, Date now) {
  std::vector<std::string> tags;
  if (entry.item && !entry.bookmark)
    tags = indexTags(entry.item->id);
  return NumberedList::line(n, entry, tags, listContext(now));
}

bool Engine::byWhen(const PavItem& a, const PavItem& b) {
  return NumberedList::byWhen(a, b);
}

EngineReply Engine::emptyList(const std::string& header, std::string_view emptyText, Date now) {
  store_.setListContext({}, now, channel_);
  return textReply(header + "\n" + std::string(emptyText));
}

EngineReply Engine::list(const ListFilter& filter) {
  const Date now = clock_.now();
  const Date startOfToday = calendar_.startOfDay(now);
  const Date startOfTomorrow = daysLater(calendar_, startOfToday, 1);
  const auto overdue = [&](const PavItem& item) { return item.isOverdue(now, calendar_); };

  std::string header;
  std::string_view emptyText = "Nothing here.";
  std::vector<EngineEntry> entries;

  if (std::holds_alternative<list_filter::Today>(filter)) {
    header = formatDate(now, kDayHeaderPattern, calendar_);
    emptyText = "Nothing due today. \U0001F389";
    std::vector<PavItem> reminders = items_.incompleteReminders(startOfTomorrow);
    std::vector<PavItem> events = items_.events(startOfToday, startOfTomorrow);
    std::vector<PavItem*> sorted = pointersIntoReading(reminders);
    NumberedList::sortByWhen(sorted);
    std::vector<PavItem*> later;
    std::vector<PavItem*> late;
    for (PavItem* item : sorted)
      (overdue(*item) ? late : later).push_back(item);
    entries.reserve(events.size() + later.size() + late.size());
    appendItemEntries(entries, pointersIntoReading(events), false);
    appendItemEntries(entries, later, false);
    appendItemEntries(entries, late, false);

  } else if (const auto* day = std::get_if<list_filter::Day>(&filter)) {
    const auto resolved = DateResolver::resolve(day->phrase, now, calendar_);
    if (!resolved)
      return textReply("Which day? Try: cal tue");
    const Date dayStart = calendar_.startOfDay(resolved->start);
    const Date nextDay = daysLater(calendar_, dayStart, 1);
    header = formatDate(dayStart, kDayHeaderPattern, calendar_);
    std::vector<PavItem> events = items_.events(dayStart, nextDay);
    std::vector<PavItem> reminders = items_.incompleteReminders(nextDay);
    std::vector<PavItem*> onTheDay;
    for (PavItem& item : reminders) {
      if (item.due && *item.due >= dayStart)
        onTheDay.push_back(&item);
    }
    NumberedList::sortByWhen(onTheDay);
    appendItemEntries(entries, pointersIntoReading(events), false);
    appendItemEntries(entries, onTheDay, false);

  } else if (std::holds_alternative<list_filter::Week>(filter)) {
    header = "Next 7 days";
    const Date weekEnd = daysLater(calendar_, startOfToday, 7);
    std::vector<PavItem> reminders = items_.incompleteReminders(weekEnd);
    std::vector<PavItem> events = items_.events(startOfToday, weekEnd);
    std::vector<PavItem*> coming = pointersIntoReading(events);
    std::vector<PavItem*> late;
    for (PavItem& item : reminders)
      (overdue(item) ? late : coming).push_back(&item);
    NumberedList::sortByWhen(late);
    NumberedList::sortByWhen(coming);
    entries.reserve(late.size() + coming.size());
    appendItemEntries(entries, late, false);
    appendItemEntries(entries, coming, true);

  } else if (std::holds_alternative<list_filter::Todos>(filter) ||
             std::holds_alternative<list_filter::Tasks>(filter)) {
    const bool todos = std::holds_alternative<list_filter::Todos>(filter);
    header = todos ? "Todos" : "Tasks";
    const ItemKind kind = todos ? ItemKind::todo : ItemKind::task;
    std::vector<PavItem> reminders = items_.incompleteReminders(std::nullopt);
    std::vector<PavItem*> matching;
    for (PavItem& item : reminders) {
      if (item.kind == kind)
        matching.push_back(&item);
    }
    NumberedList::sortByWhen(matching);
    appendItemEntries(entries, matching, true);

  } else if (std::holds_alternative<list_filter::Overdue>(filter)) {
    header = "Overdue";
    emptyText = "Nothing overdue. \U0001F389";
    std::vector<PavItem> reminders = items_.incompleteReminders(startOfTomorrow);
    std::vector<PavItem*> late;
    for (PavItem& item : reminders) {
      if (overdue(item))
        late.push_back(&item);
    }
    NumberedList::sortByWhen(late);
    appendItemEntries(entries, late, false);

  } else {
    const std::string& name = std::get<list_filter::Tag>(filter).tag;
    header = "#" + name;
    const std::string lowered = text::lowercased(name);
    const std::set<std::string> tagged = store_.itemIDsWithTag(name);
    const auto matches = [&](const PavItem& item) {
      if (tagged.contains(item.id))
        return true;
      const std::vector<std::string> noteTags = item.noteTags();
      return std::find(noteTags.begin(), noteTags.end(), lowered) != noteTags.end();
    };
    std::vector<PavItem> reminders = items_.incompleteReminders(std::nullopt);
    std::vector<PavItem*> matchingReminders;
    for (PavItem& item : reminders) {
      if (matches(item))
        matchingReminders.push_back(&item);
    }
    std::vector<PavItem> events =
        items_.events(startOfToday, daysLater(calendar_, startOfToday, 60));
    std::vector<PavItem*> matchingEvents;
    for (PavItem& item : events) {
      if (matches(item))
        matchingEvents.push_back(&item);
    }
    const std::vector<Bookmark> bookmarks = store_.bookmarks(name, std::nullopt, kTagLinkLimit);
    NumberedList::sortByWhen(matchingReminders);
    appendItemEntries(entries, matchingReminders, true);
    appendItemEntries(entries, matchingEvents, true);
    for (const Bookmark& bookmark : bookmarks)
      entries.push_back(EngineEntry::ofBookmark(bookmark));
  }

  if (entries.empty())
    return emptyList(header, emptyText, now);
  return textReply(numbered(header, entries, now));
}

EngineReply Engine::links(const std::optional<std::string>& tag) {
  const std::vector<Bookmark> bookmarks = store_.bookmarks(tag, std::nullopt, kLinkLimit);
  if (bookmarks.empty())
    return textReply(tag ? "No links tagged #" + *tag + "." : "No links saved yet.");
  std::vector<EngineEntry> entries;
  for (const Bookmark& bookmark : bookmarks)
    entries.push_back(EngineEntry::ofBookmark(bookmark));
  const std::string header = tag ? "\U0001F516 Links #" + *tag : "\U0001F516 Links";
  return textReply(numbered(header, entries, clock_.now()));
}

EngineReply Engine::find(const std::string& text) {
  const Date now = clock_.now();
  const Date startOfToday = calendar_.startOfDay(now);
  const std::string lowered = text::lowercased(text);
  const auto matches = [&](const PavItem& item) {
    return text::lowercased(item.title).find(lowered) != std::string::npos;
  };

  std::vector<PavItem> reminders = items_.incompleteReminders(std::nullopt);
  std::vector<PavItem*> matchingReminders;
  for (PavItem& item : reminders) {
    if (matches(item))
      matchingReminders.push_back(&item);
  }
  NumberedList::sortByWhen(matchingReminders);
  std::vector<PavItem> events = items_.events(daysLater(calendar_, startOfToday, -30),
                                              daysLater(calendar_, startOfToday, 180));
  std::vector<PavItem*> matchingEvents;
  for (PavItem& item : events) {
    if (matches(item))
      matchingEvents.push_back(&item);
  }
  const std::vector<Bookmark> bookmarks = store_.bookmarks(std::nullopt, text, kFindLinkLimit);

  std::vector<EngineEntry> entries;
  appendItemEntries(entries, matchingReminders, true);
  appendItemEntries(entries, matchingEvents, true);
  for (const Bookmark& bookmark : bookmarks)
    entries.push_back(EngineEntry::ofBookmark(bookmark));

  std::string reply = entries.empty() ? "Nothing matches \"" + text + "\"."
                                      : numbered("\U0001F50E " + text, entries, now);
  for (const InboxNote& note : store_.notes(text, kFindNoteLimit)) {
    reply += "\n";
    reply += noteLine(note);
  }
  return textReply(std::move(reply));
}

}  // namespace pavisk
