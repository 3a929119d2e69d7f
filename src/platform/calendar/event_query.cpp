/*
 * Lists the event occurrences for a range of dates, drawing on the items of a VdirIndex. arrange()
 * keeps three ordered lists of pointers into the index (short single events, long ones and series)
 * and renews them when the index's version has changed. events() picks candidates from those
 * lists, eventsOf() looks them up by identifier, and both hand them to expandAll(), which expands
 * single events first, lets the series share what the budget has left, logs what was cut and sorts
 * the records.
 */
#include "platform/calendar/event_query.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "support/core_log.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {
namespace {

// Single events up to this long are found by their start.
constexpr double kShortEvent = 7 * 86400.0;
// A rule that gives more than this many occurrences a day is expanded after
// the others.
constexpr double kFewPerDay = 24;

// Each rule is judged alone, not their sum, and exactly 24 a day still counts as few. An item
// without rules counts as few too, since all_of over nothing is true.
bool givesFewADay(const IndexedItem* item) {
  return std::all_of(item->data.rules.begin(), item->data.rules.end(),
                     [](const SeriesRule& r) { return occurrencesPerDay(r.rule) <= kFewPerDay; });
}

}  // namespace

EventQuery::EventQuery(const VdirIndex& index) : index_(index) {}

// Equal starts fall back to the identifier, so the order does not depend on how entries were
// inserted. The binary search in events() needs the list sorted by start.
bool EventQuery::startsFirst(const Arranged& a, const Arranged& b) {
  const Date& startA = a.item->data.event().startDate;
  const Date& startB = b.item->data.event().startDate;
  return startA < startB || (!(startB < startA) && a.id < b.id);
}

bool EventQuery::seriesFirst(const Arranged& a, const Arranged& b) {
  return a.fewADay != b.fewADay ? a.fewADay : a.id < b.id;
}

// Inserts one item where a fresh arrangement would put it, so the comparisons and the choice of
// list here must agree with those in arrange().
void EventQuery::place(const IndexedItem& item, const std::string& id) {
  Arranged entry{&item, id};
  if (item.data.repeating) {
    entry.fewADay = givesFewADay(&item);
    series_.insert(std::upper_bound(series_.begin(), series_.end(), entry, seriesFirst),
                   std::move(entry));
  } else if (item.data.event().endDate.secondsSince(item.data.event().startDate) <= kShortEvent) {
    shortSingles_.insert(
        std::upper_bound(shortSingles_.begin(), shortSingles_.end(), entry, startsFirst),
        std::move(entry));
  } else {
    longSingles_.insert(
        std::upper_bound(longSingles_.begin(), longSingles_.end(), entry,
                         [](const Arranged& a, const Arranged& b) { return a.id < b.id; }),
        std::move(entry));
  }
}

void EventQuery::arrange(const std::optional<std::set<std::string>>& touched) {
  if (version_ == index_.version()) {
    return;
  }
  // A version_ of UINT64_MAX stands for nothing arranged yet, when a set of touched items is not
  // enough to go by.
  const bool afresh = !touched || version_ == UINT64_MAX;
  version_ = index_.version();
  // Entries outside `touched` keep their pointers into the index, so the set must name each item
  // added, changed or removed since version_. A removed one is erased and, not found in the index,
  // is not placed again.
  if (!afresh) {
    const auto isTouched = [&](const Arranged& entry) { return touched->contains(entry.id); };
    std::erase_if(shortSingles_, isTouched);
    std::erase_if(longSingles_, isTouched);
    std::erase_if(series_, isTouched);
    for (const std::string& id : *touched) {
      const IndexedItem* item = index_.item(id);
      if (item != nullptr && !item->data.isReminder()) {
        place(*item, id);
      }
    }
    return;
  }
  shortSingles_.clear();
  longSingles_.clear();
  series_.clear();
  // In identifier order, as the index keeps them.
  for (const auto& [id, item] : index_.items()) {
    if (item.data.isReminder()) {
      continue;
    }
    if (item.data.repeating) {
      series_.push_back(Arranged{&item, id, givesFewADay(&item)});
    } else if (item.data.event().endDate.secondsSince(item.data.event().startDate) <= kShortEvent) {
      shortSingles_.push_back(Arranged{&item, id});
    } else {
      longSingles_.push_back(Arranged{&item, id});
    }
  }
  // The entries arrive in identifier order and both calls are stable, so the series come out as
  // seriesFirst would order them; longSingles_ already has its order.
  std::stable_sort(shortSingles_.begin(), shortSingles_.end(), startsFirst);
  std::stable_partition(series_.begin(), series_.end(),
                        [](const Arranged& entry) { return entry.fewADay; });
}

std::vector<EventRecord> EventQuery::events(
    Date from, Date to, const std::optional<std::vector<std::string>>& calendars,
    const ics::Zone* floatingZone, ExpansionBudget& budget) {
  arrange(std::nullopt);
  // Single events: those that start in the range or not long before it.
  std::vector<const IndexedItem*> singles;
  // A short event lasts at most 7 days, so one that starts before `from` - 7 days has ended by
  // `from`: for a range from 10 March the search begins at 3 March. Longer events have no such
  // bound, so each of them is tried below.
  auto first = std::lower_bound(
      shortSingles_.begin(), shortSingles_.end(), from.adding(-kShortEvent),
      [](const Arranged& entry, Date d) { return entry.item->data.event().startDate < d; });
  for (auto it = first; it != shortSingles_.end() && it->item->data.event().startDate < to;
       ++it) {
    singles.push_back(it->item);
  }
  for (const Arranged& entry : longSingles_) {
    singles.push_back(entry.item);
  }
  std::vector<const IndexedItem*> series;
  series.reserve(series_.size());
  for (const Arranged& entry : series_) {
    series.push_back(entry.item);
  }
  return expandAll(singles, series, from, to, calendars, floatingZone, budget);
}

std::vector<EventRecord> EventQuery::eventsOf(const std::vector<std::string>& identifiers,
                                              Date from, Date to, const ics::Zone* floatingZone,
                                              ExpansionBudget& budget) {
  // The lists are not used here, but arrange() also brings version_ up to date, which expandAll()
  // compares before logging a cut.
  arrange(std::nullopt);
  std::vector<const IndexedItem*> singles;
  std::vector<const IndexedItem*> series;
  for (const std::string& id : identifiers) {
    const IndexedItem* item = index_.item(id);
    // Unknown identifiers and reminders are passed over; an identifier given twice is expanded
    // twice.
    if (item == nullptr || item->data.isReminder()) {
      continue;
    }
    (item->data.repeating ? series : singles).push_back(item);
  }
  // In the order a query over every event takes them.
  std::stable_partition(series.begin(), series.end(), givesFewADay);
  return expandAll(singles, series, from, to, std::nullopt, floatingZone, budget);
}

std::vector<EventRecord> EventQuery::expandAll(
    const std::vector<const IndexedItem*>& singles, const std::vector<const IndexedItem*>& series,
    Date from, Date to, const std::optional<std::vector<std::string>>& calendars,
    const ics::Zone* floatingZone, ExpansionBudget& budget) {
  std::vector<EventRecord> out;
  // Series cut by their own limits, and the first cut by the query's.
  std::vector<std::pair<const IndexedItem*, ExpansionCut>> seriesCuts;
  std::optional<std::pair<const IndexedItem*, ExpansionCut>> queryCut;
  size_t queryCuts = 0;
  auto expand = [&](const IndexedItem& item) {
    if (!inCalendars(calendars, item.data.event().calendarIdentifier)) {
      return;
    }
    ExpansionReport report = expandOccurrences(item.data, from, to, floatingZone, budget, out);
    for (const std::string& rule : report.neverRules) {
      calendarStoreLog().notice("Calendar file " + item.file + ": the rule \"" + rule + "\" of " +
                                item.data.uid + " never occurs; only its start is shown");
    }
    // cutLogged stays on the index's item, so later queries do not report it again. A series cut
    // already logged is not counted among the query's cuts either.
    if (isSeriesCut(report.cut) && !item.data.cutLogged) {
      item.data.cutLogged = true;
      seriesCuts.emplace_back(&item, report.cut);
    } else if (report.cut != ExpansionCut::none && !isSeriesCut(report.cut)) {
      ++queryCuts;
      if (!queryCut) {
        queryCut.emplace(&item, report.cut);
      }
    }
  };

  for (const IndexedItem* item : singles) {
    expand(*item);
  }

  // Repeating events share the rest, the query's time starting now.
  budget.startTiming();
  size_t reached = 0;
  for (; reached < series.size(); ++reached) {
    if (budget.eventsLeft() <= 0 || budget.outOfTime()) {
      break;
    }
    // Called again before each series with the number still to come: 10, then 9, then 8 for ten
    // series.
    budget.shareAmong(series.size() - reached);
    expand(*series[reached]);
  }
  if (reached < series.size()) {
    // Series never reached count as cut: stopping at 97 of 100 adds 3. A cut met earlier stays the
    // one named in the log.
    queryCuts += series.size() - reached;
    if (!queryCut) {
      queryCut.emplace(series[reached],
                       budget.eventsLeft() <= 0 ? ExpansionCut::query : ExpansionCut::queryTime);
    }
  }

  auto logCut = [&](const IndexedItem* item, ExpansionCut cut, size_t count) {
    std::string more = count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "";
    CoreLog::record("Listing events", calendarStoreLog(),
                    "the occurrences of " + item->data.uid + " in " + item->file + more +
                        " were cut short: " + describeCut(cut, budget.limits()));
  };
  if (!seriesCuts.empty()) {
    logCut(seriesCuts.front().first, seriesCuts.front().second, seriesCuts.size());
  }
  // One line for each version of the index, so repeating a query over unchanged items does not
  // repeat the warning.
  if (queryCut && queryCutLogged_ != version_) {
    queryCutLogged_ = version_;
    logCut(queryCut->first, queryCut->second, queryCuts);
  }

  // Ordered by start, then identifier, through their indices: records are
  // large to move.
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (out[a].startDate != out[b].startDate) {
      return out[a].startDate < out[b].startDate;
    }
    return out[a].identifier < out[b].identifier;
  });
  std::vector<EventRecord> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) {
    // `order` holds each index once, so no record is read after it was moved from.
    sorted.push_back(std::move(out[i]));
  }
  return sorted;
}

}  // namespace pavisk::calendar_detail
