/*
 * Builds the whole Today view from one set of data, a search text and the current time, keeping no
 * state between calls. todayOverview lets todaysEvents and todays pick what belongs to the day,
 * runs the results through passes, and chooses the closing line last, since it depends on what was
 * kept. A blank query shows the day with its summary; any other text narrows the rows and leaves
 * the summary out.
 */
#include "ui/presenters/today_overview.hpp"

#include <algorithm>
#include <set>

#include "support/text.hpp"
#include "support/text_filter.hpp"

namespace pavisk::ui {

// A section is headed as its tab is named, with the sticker of its tab's
// empty state.
std::string_view sectionTitle(EntryTab tab) {
  return tabTitle(tab);
}

StickerArt sectionSticker(EntryTab tab) {
  return emptySticker(tab);
}

std::vector<PavItem> todaysEvents(const std::vector<PavItem>& events,
                                  const std::optional<PavItem>& nextEvent, Date now) {
  std::vector<PavItem> left;
  for (const PavItem& event : events) {
    if (nextEvent && event.id == nextEvent->id)
      continue;
    // An event without an end counts as over once its start is reached; one with neither time is
    // kept. At 10:05 an event that began at 10:00 with no end is dropped, while one ending at
    // 10:30 stays.
    const Date until = event.end ? *event.end : event.start.value_or(Date::distantFuture());
    if (until > now)
      left.push_back(event);
  }
  // All-day events come first, the rest by start; ties keep their given order, and a missing start
  // sorts as now.
  std::stable_sort(left.begin(), left.end(), [now](const PavItem& a, const PavItem& b) {
    if (a.allDay != b.allDay)
      return a.allDay;
    return a.start.value_or(now) < b.start.value_or(now);
  });
  return left;
}

long long streak(const std::vector<Date>& completionDates, std::int64_t completedToday, Date now,
                 const Calendar& calendar) {
  // Holds day starts, so several completions on one day count once.
  std::set<Date> days;
  for (Date date : completionDates)
    days.insert(calendar.startOfDay(date));
  Date day = calendar.startOfDay(now);
  // With nothing ticked off today the count starts from yesterday, so an unfinished day does not
  // break the run: completions on the two days before give 2, and 3 once something is done today.
  if (completedToday <= 0) {
    const auto before = calendar.addingDays(day, -1);
    if (!before)
      return 0;
    day = *before;
  } else {
    // Today counts once something was ticked off, even when the completed
    // list does not show it yet.
    days.insert(day);
  }
  long long count = 0;
  while (days.count(day) != 0) {
    ++count;
    const auto before = calendar.addingDays(day, -1);
    if (!before)
      break;
    day = *before;
  }
  return count;
}

namespace {

bool passes(std::string_view query, const Entry& entry) {
  return TextFilter::matches(query, searchText(entry));
}

std::vector<Entry> todays(EntryTab tab, const TodayData& data, Date now,
                          const Calendar& calendar) {
  std::vector<Entry> entries;
  switch (tab) {
    case EntryTab::reminders:
    case EntryTab::todos:
    case EntryTab::tasks:
      for (const PavItem& item : data.dueToday) {
        if (item.kind == kindOf(tab))
          entries.push_back({item});
      }
      break;
    case EntryTab::links:
      for (const Bookmark& bookmark : data.bookmarks) {
        if (calendar.isSameDay(bookmark.createdAt, now))
          entries.push_back({bookmark});
      }
      break;
    case EntryTab::notes:
      for (const InboxNote& note : data.notes) {
        if (calendar.isSameDay(note.createdAt, now))
          entries.push_back({note});
      }
      break;
    // Events have their own calendar rows and Today is the overview itself, so neither yields
    // entries here.
    case EntryTab::today:
    case EntryTab::events:
      break;
  }
  return entries;
}

}  // namespace

TodayOverviewView todayOverview(const TodayData& data, std::string_view query, Date now,
                                const Calendar& calendar) {
  TodayOverviewView view;
  const std::string trimmed = text::trimSpacesAndTabs(query);
  const bool blank = trimmed.empty();
  // A search goes on even without entries, so that it ends in the no-matches text rather than the
  // empty state.
  if (!data.hasAnyEntries && blank) {
    view.emptyState = true;
    return view;
  }

  for (const PavItem& item : data.overdue) {
    if (passes(query, Entry{item}))
      view.overdue.push_back(item);
  }
  for (PavItem& event : todaysEvents(data.events, data.nextEvent, now)) {
    if (passes(query, Entry{event}))
      view.calendarRows.push_back(std::move(event));
  }
  // Without a query the calendar shows even when empty, with the text below; a search hides it
  // unless an event matches.
  view.showsCalendar = !view.calendarRows.empty() || blank;
  view.calendarEmptyText =
      data.nextEvent ? "Nothing else on the calendar today" : "Nothing on the calendar today";

  for (EntryTab tab : {EntryTab::reminders, EntryTab::todos, EntryTab::tasks, EntryTab::links,
                       EntryTab::notes}) {
    TodaySection section;
    section.tab = tab;
    for (Entry& entry : todays(tab, data, now, calendar)) {
      if (passes(query, entry)) {
        // Counting goes on past the limit, so count is the full number of matches and may exceed
        // rows.size().
        ++section.count;
        if (section.rows.size() < kTodaySectionLimit)
          section.rows.push_back(std::move(entry));
      }
    }
    if (section.count > 0)
      view.sections.push_back(std::move(section));
  }

  if (blank) {
    view.summary = DaySummary{static_cast<long long>(data.overdue.size()),
                              static_cast<long long>(data.dueToday.size()), data.completedToday,
                              streak(data.completionDates, data.completedToday, now, calendar)};
  }

  if (!blank && view.overdue.empty() && view.calendarRows.empty() && view.sections.empty()) {
    view.closing = TodayOverviewView::Closing::noMatches;
    view.closingText = "No matches for \u201c" + trimmed + "\u201d today";
  } else if (blank && view.overdue.empty() && view.sections.empty()) {
    // Calendar rows do not prevent this line: a day with events but nothing overdue and no
    // sections still gets it.
    view.closing = TodayOverviewView::Closing::nothingElse;
    view.closingText = "Nothing else due today";
  }
  return view;
}

}  // namespace pavisk::ui
