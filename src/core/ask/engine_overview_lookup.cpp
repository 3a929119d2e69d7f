// The overview look-up: one status text over everything kept (open and
// overdue reminders, what was done today and this week, the events of today
// and the coming week, the saved links and notes), then the overdue entries
// as catalogued lines.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/engine/reply_formatter.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

// Builds a status text from counts over reminders, events, links and notes, followed by the
// overdue items as numbered lines. The item store is read for open items, recent completions and
// the coming week's events, and the counts are taken from those lists in memory. Only the overdue
// items are catalogued, so they are the ones the model can cite from this look-up.
constexpr std::size_t kOverviewCompletedLimit = 500;
constexpr int kSavedLimit = 10000;

// "1 todo", "0 tasks", "3 links".
std::string counted(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

std::size_t countOf(const std::vector<PavItem>& items, ItemKind kind) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [&](const PavItem& i) { return i.kind == kind; }));
}

// How many events of a shared list events(from, to) would give.
std::size_t countOfEvents(const std::vector<PavItem>& read, Date from, Date to) {
  return static_cast<std::size_t>(std::count_if(read.begin(), read.end(), [&](const PavItem& e) {
    return ItemStore::eventOverlaps(e, from, to);
  }));
}

}  // namespace

std::string EntryLookups::toolOverview() {
  return lookupText([&]() -> std::string {
    requireReadable(true, true);
    const Date now = clock_.now();
    const Date today = calendar_.startOfDay(now);

    // Holding the shared list keeps its items alive, because overdue stores pointers into it until
    // they are catalogued below.
    const ItemStore::SharedItems openRead = items_.sharedOpenReminders();
    const std::vector<PavItem>& open = *openRead;
    std::vector<const PavItem*> overdue;
    for (const PavItem& item : open) {
      if (item.isOverdue(now, calendar_))
        overdue.push_back(&item);
    }
    // The window opens at the start of the day seven days back, so it covers today as well as the
    // seven days before it. The limit also caps the count: past 500 completions the text still
    // says 500.
    const std::vector<PavItem> completed =
        items_.completedReminders(daysFrom(today, -7), kOverviewCompletedLimit);
    // An item without a completion time is left out of today's count but still belongs to the
    // seven-day total.
    const auto doneToday = std::count_if(completed.begin(), completed.end(), [&](const auto& i) {
      return i.completedAt && *i.completedAt >= today;
    });
    // One reading of the week answers for today too.
    const ItemStore::SharedItems week = items_.sharedEvents(today, daysFrom(today, 7));
    // Today's count uses the span from this midnight to the next, so an event overlapping today is
    // counted both here and in the week.
    const std::size_t eventsToday = countOfEvents(*week, today, daysFrom(today, 1));
    const std::size_t eventsWeek = countOfEvents(*week, today, daysFrom(today, 7));
    const std::size_t links = store_.bookmarks(std::nullopt, std::nullopt, kSavedLimit).size();
    const std::size_t notes = store_.notes(std::nullopt, kSavedLimit).size();

    std::string text =
        "Status as of " + dayText(now, now) + " " + ReplyFormatter::time(now, calendar_) + ":\n";
    // The overdue number is a part of the open counts and not an addition to them: 3 reminders
    // with 1 overdue means 3 in all.
    text += "\u2610 Not done: " + counted(countOf(open, ItemKind::reminder), "reminder") + ", " +
            counted(countOf(open, ItemKind::todo), "todo") + ", " +
            counted(countOf(open, ItemKind::task), "task") +
            (overdue.empty() ? std::string(".")
                             : " (" + std::to_string(overdue.size()) + " overdue).") +
            "\n";
    text += "\u2705 Done: " + std::to_string(doneToday) + " today, " +
            std::to_string(completed.size()) + " in the last 7 days.\n";
    text += "\U0001F4C5 Calendar: " + counted(eventsToday, "event") + " today, " +
            std::to_string(eventsWeek) + " in the next 7 days.\n";
    text += "\U0001F516 Saved: " + counted(links, "link") + ", " + counted(notes, "note") + ".";

    std::vector<int> numbers;
    sortByDay(overdue, false);
    for (const PavItem* item : overdue)
      numbers.push_back(catalog(found(*item, now)));
    askLookups_.push_back(
        AskLookup{"Overview of everything", static_cast<std::int64_t>(numbers.size())});
    // With nothing overdue modelView would return an empty text and leave a stray line break at
    // the end.
    if (!numbers.empty())
      text += "\n" + modelView("Overdue:", numbers, false, "");
    return text;
  });
}

}  // namespace pavisk
