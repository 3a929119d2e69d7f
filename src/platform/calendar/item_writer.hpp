#pragma once

// Writing the store's item records into iCalendar components (VTODO, VEVENT,
// VALARM). Only the properties whose meaning changes are rewritten; whatever
// else a component carries stays as it was.

#include <functional>
#include <string>
#include <string_view>

#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

struct WriteContext {
  const ics::Zone* floatingZone = nullptr;
  std::string defaultZoneName;  // for new timed events
  Date now;
  // The clock on which finding a repeating todo's next occurrence measures
  // its time (the store's expansion clock); without one, only the walk's
  // steps limit it.
  std::function<double()> expansionClock;
};

// Writes the record's fields into `todo`, changing only what differs. A
// repeating todo ticked off (open in the file, completed in the record) is
// not completed: its DTSTART and DUE (and the absolute times of its alarms)
// move to its rule's next occurrence, and it stays open; only when the rule
// gives none is it completed.
void applyReminder(ics::Component& calendar, ics::Component& todo, const ReminderRecord& r,
                   const WriteContext& context);
// Writes the record's fields into `vevent`; `series` writes the RRULEs too.
void applyEvent(ics::Component& calendar, ics::Component& vevent, const EventRecord& e, bool series,
                const WriteContext& context);

// Writes a time as DTSTART/DTEND/RECURRENCE-ID/EXDATE would: the form (date,
// UTC, zone) follows `like` (another time property of the same item).
void setTimeProperty(ics::Component& calendar, ics::Component& c, std::string_view name,
                     Date instant, const ics::Property& like, const WriteContext& context);
ics::Property timePropertyLike(ics::Component& calendar, std::string_view name, Date instant,
                               const ics::Property& like, const WriteContext& context);

// Adds a VTIMEZONE for every known zone a TZID names without one.
void addMissingTimezones(ics::Component& calendar);

}  // namespace pavisk::calendar_detail
