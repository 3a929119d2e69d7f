// The list views (today, a day, the week, todos, tasks, overdue, a tag, the
// saved links, a search) and the numbered lists they are written as. Every
// non-empty view replaces the channel's list context, so that "done 2" finds
// the entry shown as 2.

#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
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

// Whether `item` points into the reading `list`.
bool isItemOfReading(const std::vector<PavItem>& list, const PavItem* item) {
  const std::less<const PavItem*> before;
  return !list.empty() && !before(item, list.data()) && before(item, list.data() + list.size());
}

// The items as entries, at the end of `to`. The views gather and sort their
// items by pointer into the store's shared lists (`readings`); an entry
// shares its item with the list that holds it rather than copying it (an
// item in none of them is copied).
void appendItemEntries(std::vector<EngineEntry>& to,
                       std::initializer_list<ItemStore::SharedItems> readings,
                       const std::vector<const PavItem*>& items, bool showDay) {
  to.reserve(to.size() + items.size());
  for (const PavItem* item : items) {
    const auto owner = std::find_if(readings.begin(), readings.end(),
                                    [&](const ItemStore::SharedItems& reading) {
                                      return reading && isItemOfReading(*reading, item);
                                    });
    to.push_back(owner == readings.end()
                     ? EngineEntry::ofItem(*item, showDay)
                     : EngineEntry::ofItem(std::shared_ptr<const PavItem>(*owner, item), showDay));
  }
}

// The open reminders and the events of a span that a tag or a search
// matches, by pointer into the store's shared lists (held here), reminders
// sorted for listing, events by start.
struct MatchingListItems {
  ItemStore::SharedItems open;
  ItemStore::SharedItems events;
  std::vector<const PavItem*> reminders;
  std::vector<const PavItem*> eventsInSpan;

  template <typename Matches>
  MatchingListItems(ItemStore& items, Date from, Date to, const Matches& matches)
      : open(items.sharedOpenReminders()), events(items.sharedEvents(from, to)) {
    for (const PavItem& item : *open) {
      if (matches(item))
        reminders.push_back(&item);
    }
    NumberedList::sortByWhen(reminders);
    for (const PavItem* item : ItemStore::eventsInRange(*events, from, to)) {
      if (matches(*item))
        eventsInSpan.push_back(item);
    }
  }

  // Both as entries that show their day, reminders first.
  void appendTo(std::vector<EngineEntry>& entries) const {
    appendItemEntries(entries, {open}, reminders, true);
    appendItemEntries(entries, {events}, eventsInSpan, true);
  }
};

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

  // A list the calendar folder cannot be read for fails with the access
  // error, as a capture does: "Nothing here." would pass for an empty list.
  // A tag's list holds links too, and fails only when it finds nothing.
  const bool tagList = std::holds_alternative<list_filter::Tag>(filter);
  const bool remindersOnly = std::holds_alternative<list_filter::Todos>(filter) ||
                             std::holds_alternative<list_filter::Tasks>(filter) ||
                             std::holds_alternative<list_filter::Overdue>(filter);
  const auto failIfUnreadable = [&] {
    if (auto refusal = items_.readRefusal(true, !remindersOnly)) {
      store_.setListContext({}, now, channel_);
      throw std::move(*refusal);
    }
  };
  if (!tagList)
    failIfUnreadable();

  if (std::holds_alternative<list_filter::Today>(filter)) {
    header = formatDate(now, kDayHeaderPattern, calendar_);
    emptyText = "Nothing due today. \U0001F389";
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    const ItemStore::SharedItems read = items_.sharedEvents(startOfToday, startOfTomorrow);
    const std::vector<const PavItem*> events =
        ItemStore::eventsInRange(*read, startOfToday, startOfTomorrow);
    std::vector<const PavItem*> sorted = ItemStore::remindersDueBefore(*open, startOfTomorrow);
    NumberedList::sortByWhen(sorted);
    std::vector<const PavItem*> later;
    std::vector<const PavItem*> late;
    for (const PavItem* item : sorted)
      (overdue(*item) ? late : later).push_back(item);
    entries.reserve(events.size() + later.size() + late.size());
    appendItemEntries(entries, {read}, events, false);
    appendItemEntries(entries, {open}, later, false);
    appendItemEntries(entries, {open}, late, false);

  } else if (const auto* day = std::get_if<list_filter::Day>(&filter)) {
    const auto resolved = DateResolver::resolve(day->phrase, now, calendar_);
    if (!resolved)
      return textReply("Which day? Try: cal tue");
    const Date dayStart = calendar_.startOfDay(resolved->start);
    const Date nextDay = daysLater(calendar_, dayStart, 1);
    header = formatDate(dayStart, kDayHeaderPattern, calendar_);
    const ItemStore::SharedItems read = items_.sharedEvents(dayStart, nextDay);
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    std::vector<const PavItem*> onTheDay;
    for (const PavItem* item : ItemStore::remindersDueBefore(*open, nextDay)) {
      if (*item->due >= dayStart)
        onTheDay.push_back(item);
    }
    NumberedList::sortByWhen(onTheDay);
    appendItemEntries(entries, {read}, ItemStore::eventsInRange(*read, dayStart, nextDay), false);
    appendItemEntries(entries, {open}, onTheDay, false);

  } else if (std::holds_alternative<list_filter::Week>(filter)) {
    header = "Next 7 days";
    const Date weekEnd = daysLater(calendar_, startOfToday, 7);
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    const ItemStore::SharedItems read = items_.sharedEvents(startOfToday, weekEnd);
    std::vector<const PavItem*> coming = ItemStore::eventsInRange(*read, startOfToday, weekEnd);
    std::vector<const PavItem*> late;
    for (const PavItem* item : ItemStore::remindersDueBefore(*open, weekEnd))
      (overdue(*item) ? late : coming).push_back(item);
    NumberedList::sortByWhen(late);
    NumberedList::sortByWhen(coming);
    entries.reserve(late.size() + coming.size());
    appendItemEntries(entries, {open}, late, false);
    appendItemEntries(entries, {read, open}, coming, true);

  } else if (std::holds_alternative<list_filter::Todos>(filter) ||
             std::holds_alternative<list_filter::Tasks>(filter)) {
    const bool todos = std::holds_alternative<list_filter::Todos>(filter);
    header = todos ? "Todos" : "Tasks";
    const ItemKind kind = todos ? ItemKind::todo : ItemKind::task;
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    std::vector<const PavItem*> matching;
    for (const PavItem& item : *open) {
      if (item.kind == kind)
        matching.push_back(&item);
    }
    NumberedList::sortByWhen(matching);
    appendItemEntries(entries, {open}, matching, true);

  } else if (std::holds_alternative<list_filter::Overdue>(filter)) {
    header = "Overdue";
    emptyText = "Nothing overdue. \U0001F389";
    const ItemStore::SharedItems open = items_.sharedOpenReminders();
    std::vector<const PavItem*> late;
    for (const PavItem* item : ItemStore::remindersDueBefore(*open, startOfTomorrow)) {
      if (overdue(*item))
        late.push_back(item);
    }
    NumberedList::sortByWhen(late);
    appendItemEntries(entries, {open}, late, false);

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
    const MatchingListItems matching(items_, startOfToday,
                                     daysLater(calendar_, startOfToday, 60), matches);
    const std::vector<Bookmark> bookmarks = store_.bookmarks(name, std::nullopt, kTagLinkLimit);
    matching.appendTo(entries);
    for (const Bookmark& bookmark : bookmarks)
      entries.push_back(EngineEntry::ofBookmark(bookmark));
  }

  if (entries.empty()) {
    failIfUnreadable();
    return emptyList(header, emptyText, now);
  }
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

  const MatchingListItems matching(items_, daysLater(calendar_, startOfToday, -30),
                                   daysLater(calendar_, startOfToday, 180), matches);
  const std::vector<Bookmark> bookmarks = store_.bookmarks(std::nullopt, text, kFindLinkLimit);

  std::vector<EngineEntry> entries;
  matching.appendTo(entries);
  for (const Bookmark& bookmark : bookmarks)
    entries.push_back(EngineEntry::ofBookmark(bookmark));

  // Only a numbered list gets the search's header and replaces the list
  // context. Notes carry no numbers: under that header alone they would look
  // like a fresh list while the numbers of the one shown before stay in
  // force, so without numbered entries the reply says nothing matches and the
  // notes follow.
  std::string reply = entries.empty() ? "Nothing matches \"" + text + "\"."
                                      : numbered("\U0001F50E " + text, entries, now);
  const std::vector<InboxNote> notes = store_.notes(text, kFindNoteLimit);
  for (const InboxNote& note : notes) {
    reply += "\n";
    reply += noteLine(note);
  }
  return textReply(std::move(reply));
}

}  // namespace pavisk
