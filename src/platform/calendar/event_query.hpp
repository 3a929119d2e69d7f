#pragma once

// The store's events() query over the index: the events arranged once per
// change of the index (single events by start, repeating ones with those of a
// few occurrences a day first), so that a query looks only at what may fall
// in its range and stops where its budget says. Single events come first;
// repeating ones share what is left. A series cut by its own limits is logged
// once; a query cut by its shared limits is logged once for each state of
// the folder. Callers serialise access (the store's lock).

#include <cstdint>
#include <optional>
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

 private:
  void arrange();
  // Expands `singles`, then `series` with what the budget has left; logs
  // what was cut and orders the records by start, then identifier.
  std::vector<EventRecord> expandAll(const std::vector<const IndexedItem*>& singles,
                                     const std::vector<const IndexedItem*>& series, Date from,
                                     Date to, const std::optional<std::vector<std::string>>& calendars,
                                     const ics::Zone* floatingZone, ExpansionBudget& budget);

  const VdirIndex& index_;
  uint64_t version_ = UINT64_MAX;
  std::vector<const IndexedItem*> shortSingles_;  // by start
  std::vector<const IndexedItem*> longSingles_;   // longer than kShortEvent
  std::vector<const IndexedItem*> series_;        // a few occurrences a day first
  // The index version for which a cut by a query's shared limits was logged.
  uint64_t queryCutLogged_ = UINT64_MAX;
};

}  // namespace pavisk::calendar_detail
