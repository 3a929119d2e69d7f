#pragma once

// Between iCalendar components (VTODO, VEVENT, VALARM) and the store's item
// records, and the expansion of repeating events into occurrences.

#include <libical/ical.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar/ics_document.hpp"
#include "platform/calendar/ics_time.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

// The property that keeps a reminder's completion date while it is open (the
// standard COMPLETED property would mark it done for other clients).
inline constexpr std::string_view kKeptCompletionProperty = "X-QUENBO-COMPLETED";
inline constexpr std::string_view kProximityProperty = "X-QUENBO-PROXIMITY";

// One item of a file (the components that share a UID), as the index keeps it.
struct ParsedItem {
  std::string uid;
  bool isReminder = false;
  ReminderRecord reminder;  // identifier and calendar are set by the store
  EventRecord event;        // the master (or the single event)
  std::optional<Date> dueInstant;

  // Recurrence of an event.
  bool repeating = false;
  std::vector<std::shared_ptr<const icalrecurrencetype>> rules;
  ics::WallTime startWall;
  const ics::Zone* zone = nullptr;  // null: floating or all-day
  double durationSeconds = 0;
  int durationDays = 0;
  std::vector<Date> exdates;
  std::vector<Date> rdates;
  std::vector<EventRecord> overrides;  // occurrenceDate = their RECURRENCE-ID

  // The rules' occurrence starts by block of time, filled by
  // expandOccurrences as ranges are asked for. Callers serialise access (the
  // store's lock).
  mutable std::map<int64_t, std::vector<Date>> ruleStartsByBlock;
};

// The items of a parsed file; absent with `error` when an item's dates cannot
// be read or the file holds no VTODO or VEVENT. `fallbackUid` names an item
// without a UID.
std::optional<std::vector<ParsedItem>> readItems(const ics::Component& calendar,
                                                 const ics::Zone* floatingZone,
                                                 const std::string& fallbackUid,
                                                 std::string* error);

// The instant of due-date components (floating and date-only read in
// `floatingZone`); absent when they name no valid date.
std::optional<Date> dueInstant(const DueDateComponents& due, const ics::Zone* floatingZone);

struct WriteContext {
  const ics::Zone* floatingZone = nullptr;
  std::string defaultZoneName;  // for new timed events
  Date now;
};

// Writes the record's fields into `todo`, changing only what differs.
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

// Occurrences of an event that overlap [from, to), overrides applied.
void expandOccurrences(const ParsedItem& item, Date from, Date to, const ics::Zone* floatingZone,
                       std::vector<EventRecord>& out);

}  // namespace pavisk::calendar_detail
