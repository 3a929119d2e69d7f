#pragma once

// The components of one item inside a parsed calendar file, and the edits of
// a repeating event's occurrences. An item is the VTODO or VEVENT components
// that share its UID: the master and the overrides of single occurrences
// (RECURRENCE-ID). A document read for editing first has every component
// named (nameItems()), so that each is found by its UID alone.

#include <optional>
#include <string>

#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_writer.hpp"

namespace pavisk::calendar_detail {

// A new, empty VCALENDAR of this store.
ics::Component newDocument();

// VTODO or VEVENT.
bool isItemComponent(const ics::Component& c);
// Gives each VTODO and VEVENT without a UID the one the reader knows it by
// (itemUids()), so that an edit keeps the file's items apart.
void nameItems(ics::Component& doc, const std::string& fileStem);
bool belongsTo(const ics::Component& c, const std::string& uid);
// The master (else the first override); null when the item is not there.
ics::Component* masterOf(ics::Component& doc, const std::string& uid);
// Whether the document holds any item.
bool holdsItems(const ics::Component& doc);

// Takes the item's components out of `doc`.
void removeItem(ics::Component& doc, const std::string& uid);
// The item's components with the calendar's other parts (time zones and
// the like), for a file of its own; `doc` keeps the other items.
ics::Component splitOffItem(ics::Component& doc, const std::string& uid);

// The instant a component's RECURRENCE-ID names, when it has a readable one.
std::optional<Date> recurrenceIdOf(const ics::Component& c, const ics::Component& doc,
                                   const ics::Zone* floatingZone);

// The override of the occurrence at `occurrence`, made from the master when
// there is none (starting as the occurrence it replaces, `length` seconds).
ics::Component& overrideFor(ics::Component& doc, ics::Component& master, const std::string& uid,
                            Date occurrence, double length, const WriteContext& context);
// Excludes one occurrence (EXDATE) and drops its override.
void excludeOccurrence(ics::Component& doc, ics::Component& master, const std::string& uid,
                       Date occurrence, const WriteContext& context);
// Ends a series before `occurrence`: UNTIL one second earlier, in the form
// of DTSTART; later exceptions and overrides go with it.
void endSeriesBefore(ics::Component& doc, ics::Component& master, Date occurrence,
                     const std::string& uid, const ics::Zone* floatingZone);
// The master without its recurrence: the start of a new series.
ics::Component withoutRecurrence(const ics::Component& master);

}  // namespace pavisk::calendar_detail
