#pragma once

// Reading iCalendar components (VTODO, VEVENT with its overrides, VALARM) into
// the store's item records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/parsed_item.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// The property in which earlier versions kept a reopened reminder's
// completion date; it is no longer read, and an edit removes it.
inline constexpr std::string_view kKeptCompletionProperty = "X-QUENBO-COMPLETED";
inline constexpr std::string_view kProximityProperty = "X-QUENBO-PROXIMITY";

// Whether a property is a recurrence rule: an RRULE with a value. An empty
// "RRULE:" (some exports have it) repeats nothing; it is kept as it is.
bool isRecurrenceRule(const ics::Property& p);

// The UID each child of `calendar` is known by, by position ("" for those
// that are no VTODO or VEVENT): its own; for one without a UID, the file's
// stem (`fileStem`) for the first such component of the file and the stem
// with "#" and the component's place among the file's VTODOs and VEVENTs
// (from 1) for the others, so that each of them is an item of its own.
std::vector<std::string> itemUids(const ics::Component& calendar, const std::string& fileStem);

// The items of a parsed file. An item whose dates or rule cannot be read is
// left out and described in `error`; absent, with `error`, when no item can
// be read or the file holds no VTODO or VEVENT. Items are the components
// sharing a UID as itemUids() gives them. Of several revisions of one item
// (masters sharing a UID) the one with the highest SEQUENCE, then the last,
// is read.
std::optional<std::vector<ParsedItem>> readItems(const ics::Component& calendar,
                                                 const ics::Zone* floatingZone,
                                                 const std::string& fileStem, std::string* error);

// The instant of due-date components (floating and date-only read in
// `floatingZone`); absent when they name no valid date.
std::optional<Date> dueInstant(const DueDateComponents& due, const ics::Zone* floatingZone);

// ---- the parts the writer compares its record with ----------------------

// A component's SEQUENCE (0 when absent or unreadable).
int sequenceOf(const ics::Component& c);
// Whether `later`, a revision of the same item further down the file,
// replaces `earlier`: its SEQUENCE is at least as high.
bool supersedes(const ics::Component& later, const ics::Component& earlier);

// A TEXT property's value, unescaped.
std::optional<std::string> textOf(const ics::Component& c, std::string_view name);

// A URL as a property value, and as read from one: as it is, except control
// characters (line breaks above all, which would end the content line and
// let the rest of the text read as properties of its own), which are
// percent-encoded; so a URL reads back as it is written.
std::optional<std::string> urlValue(const std::optional<std::string>& url);

// The wall date (and time, when the components have an hour) of a due date;
// the zone is left to the caller.
ics::WallTime dueWallTime(const DueDateComponents& due);
// The due time of a VTODO: its DUE, else its DTSTART plus its DURATION;
// absent without them, and with `error` when unreadable.
std::optional<ics::TimeRef> readDueTime(const ics::Component& calendar, const ics::Component& todo,
                                        std::string* error);
// A due time as date components.
DueDateComponents dueComponents(const ics::TimeRef& due);
// The due of a VTODO as date components (readDueTime).
std::optional<DueDateComponents> readDue(const ics::Component& calendar, const ics::Component& todo,
                                         std::string* error);

// A VALARM; a trigger RELATED to the END of an event counts from its start.
CalendarAlarm readAlarm(const ics::Component& calendar, const ics::Component& alarm, bool isEvent,
                        double eventDuration);

// The start and end of a VEVENT (DTEND, else DURATION, else its default).
struct EventTimes {
  Date start;
  Date end;
  bool allDay = false;
  std::optional<std::string> zoneName;
  ics::TimeRef startRef;
  double durationSeconds = 0;
  int durationDays = 0;
};
std::optional<EventTimes> readEventTimes(const ics::Component& calendar, const ics::Component& c,
                                         const ics::Zone* floating, std::string* error);

// The times a list property (EXDATE, RDATE) names, periods by their start.
std::vector<ics::TimeRef> readTimeRefs(const ics::Component& calendar, const ics::Component& c,
                                       std::string_view name);
// Their instants.
std::vector<Date> readTimeList(const ics::Component& calendar, const ics::Component& c,
                               std::string_view name, const ics::Zone* floating);

}  // namespace pavisk::calendar_detail
