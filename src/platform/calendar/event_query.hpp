#pragma once

// The store's events() query over the index: the events arranged once per
// change of the index (single events by start, repeating ones with those of a
// few occurrences a day first; after a change that touched known items only
// those move), so that a query looks only at what may fall
// in its range and stops where its budget says. Single events come first;
// repeating ones share what is left. A series cut by its own limits is logged
// once; a query cut by its shared limits is logged once for each state of
// the folder. Callers serialise access (the store's lock).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/vdir_index.hpp"

namespace pavisk::calendar_detail {

class EventQuery {
 public:
  explicit EventQuery(const VdirIndex& index);

  // The events overlapping [from, to) in `calendars` (every calendar when
  // absent), each occurrence of a repeating event as its own record, ordered
  // by start (then identifier).
  std::vector<EventRecord> events(Date from, Date to,
                                  const std::optional<std::vector<std::string>>& calendars,
                                  const ics::Zone* floatingZone, ExpansionBudget& budget);
  // The same for the events with those identifiers only, in any calendar.
  std::vector<EventRecord> eventsOf(const std::vector<std::string>& identifiers, Date from,
                                    Date to, const ics::Zone* floatingZone,
                                    ExpansionBudget& budget);

  // Brings the arrangement up to the index as it is: when `touched` is
  // given (every item added, dropped or read again since the last call),
  // only those items move; otherwise all are arranged afresh. The queries
  // arrange afresh themselves when the index changed since.
  void arrange(const std::optional<std::set<std::string>>& touched);

 private:
  // An event in the arrangement, found by its identifier alone once it was
  // touched (its item may be gone).
  struct Arranged {
    const IndexedItem* item = nullptr;
    std::string id;
    bool fewADay = false;  // for series
  };
  static bool startsFirst(const Arranged& a, const Arranged& b);
  static bool seriesFirst(const Arranged& a, const Arranged& b);
  // Puts one event (not a reminder) in its place.
  void place(const IndexedItem& item, const std::string& id);
  // Expands `singles`, then `series` with what the budget has left; logs
  // what was cut and orders the records by start, then identifier.
  std::vector<EventRecord> expandAll(const std::vector<const IndexedItem*>& singles,
                                     const std::vector<const IndexedItem*>& series, Date from,
                                     Date to, const std::optional<std::vector<std::string>>& calendars,
                                     const ics::Zone* floatingZone, ExpansionBudget& budget);

  const VdirIndex& index_;
  uint64_t version_ = UINT64_MAX;
  std::vector<Arranged> shortSingles_;  // by start, then identifier
  std::vector<Arranged> longSingles_;   // longer than kShortEvent, by identifier
  std::vector<Arranged> series_;        // a few occurrences a day first, then by identifier
  // The index version for which a cut by a query's shared limits was logged.
  uint64_t queryCutLogged_ = UINT64_MAX;
};

}  // namespace pavisk::calendar_detail
