#pragma once

// The occurrences of events in a span of time: a single event as it is, a
// repeating one expanded from its RRULEs, RDATEs and DTSTART, less its
// EXDATEs, with the overrides of single occurrences in place.

#include <vector>

#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/parsed_item.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// Occurrences of an event that overlap [from, to), overrides applied.
void expandOccurrences(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                       std::vector<EventRecord>& out);

}  // namespace pavisk::calendar_detail
