#pragma once

// The Today tab: the day summary, the overdue items, the rest of today's
// events, and one short section per tab with what is due or was saved today,
// all under the popover's filter text. Plain rules, no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "ui/presenters/day_summary.hpp"
#include "ui/presenters/entry_tabs.hpp"

namespace pavisk::ui {

// What the overview reads of the application, as the model keeps it.
struct TodayData {
  std::vector<PavItem> overdue;    // in the model's order
  std::vector<PavItem> dueToday;   // open items due today, not overdue
  std::vector<PavItem> events;     // today's events
  std::vector<Bookmark> bookmarks;
  std::vector<InboxNote> notes;
  // The completion dates the streak is counted from: every day back to the
  // first day without a completion must be represented.
  std::vector<Date> completionDates;
  std::int64_t completedToday = 0;
  std::optional<PavItem> nextEvent;  // the header's "Up next" card
  bool hasAnyEntries = false;
};

// The header of each tab's section: "Reminders" with the bell, ...
std::string_view sectionTitle(EntryTab tab);
StickerArt sectionSticker(EntryTab tab);

// The rest of today's events: the next event and the events that have ended
// left out, all-day events first, then by start (no start counts as now).
std::vector<PavItem> todaysEvents(const std::vector<PavItem>& events,
                                  const std::optional<PavItem>& nextEvent, Date now);

// Consecutive days with something completed, ending today once something was
// ticked off today, else ending yesterday.
long long streak(const std::vector<Date>& completionDates, std::int64_t completedToday, Date now,
                 const Calendar& calendar);

// A section of one tab: the header counts every entry, the body lists at
// most the first five.
struct TodaySection {
  EntryTab tab = EntryTab::reminders;
  long long count = 0;
  std::vector<Entry> rows;
};

struct TodayOverviewView {
  // Nothing saved at all and no filter text: the tab's empty state instead.
  bool emptyState = false;
  std::optional<DaySummary> summary;  // only while the filter is blank
  std::vector<PavItem> overdue;       // the section shows while not empty
  bool showsCalendar = false;
  std::vector<PavItem> calendarRows;
  std::string calendarEmptyText;  // when there are no calendar rows
  std::vector<TodaySection> sections;
  enum class Closing { none, noMatches, nothingElse };
  Closing closing = Closing::none;
  std::string closingText;
};

inline constexpr std::size_t kTodaySectionLimit = 5;

TodayOverviewView todayOverview(const TodayData& data, std::string_view query, Date now,
                                const Calendar& calendar);

}  // namespace pavisk::ui
