#pragma once

// The calendar store: the user's accounts, reminder lists, calendars,
// reminders and events. This header holds only the interface and its value
// types; VdirCalendarStore (vdir_calendar_store.hpp) implements it over a
// folder of iCalendar files.
//
// Items are plain value records. A record read from the store carries its
// identifier; a record with an empty identifier is a new item, made when it is
// saved. Saving returns the item as the store now holds it.
//
// Access: every entity type (reminders, events) has its own authorisation.
// Without full access the reading operations answer nothing (absent, empty
// lists) and the writing operations throw CalendarStoreError with code
// accessDenied. Write-only access allows writing but answers nothing on reads.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "support/date.hpp"

namespace pavisk {

enum class EntityType { event, reminder };

enum class AuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

// The answer to an access request. An error counts as refused.
struct AccessResponse {
  bool granted = false;
  std::optional<std::string> error;
  bool operator==(const AccessResponse&) const = default;
};

enum class SourceType { local, exchange, calDAV, mobileMe, subscribed, birthdays };

// An account that holds calendars and reminder lists.
struct CalendarSource {
  std::string identifier;
  SourceType type = SourceType::local;
  std::string title;
  bool operator==(const CalendarSource&) const = default;
};

enum class CalendarType { local, calDAV, exchange, subscription, birthday };

// A colour as red, green, blue and opacity, each 0...1, in sRGB.
struct CalendarColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const CalendarColor&) const = default;
};

// A reminder list (entity type reminder) or an event calendar (entity type
// event). A new one is saved with an empty identifier.
struct CalendarInfo {
  std::string identifier;
  std::string title;
  CalendarType type = CalendarType::local;
  std::optional<CalendarColor> color;
  bool allowsContentModifications = true;
  std::string sourceIdentifier;
  EntityType entityType = EntityType::reminder;
  bool operator==(const CalendarInfo&) const = default;
};

enum class AlarmProximity { none, enter, leave };

// An alarm at an absolute date, or (when absoluteDate is absent) at an offset
// in seconds from the item's due date or start (negative = before).
struct CalendarAlarm {
  std::optional<Date> absoluteDate;
  double relativeOffset = 0;
  AlarmProximity proximity = AlarmProximity::none;
  bool operator==(const CalendarAlarm&) const = default;
};

// A reminder's due date as the user gave it. Without an hour the due date is a
// day (date-only). With an hour, an absent time zone means a floating time (the
// same wall time in whatever zone the reader is in); a zone id (IANA, e.g.
// "Europe/Berlin", or "UTC") fixes the instant.
struct DueDateComponents {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  std::optional<int> hour;
  std::optional<int> minute;
  std::optional<int> second;
  std::optional<std::string> timeZone;
  bool operator==(const DueDateComponents&) const = default;
};

struct ReminderRecord {
  // Common to every item.
  std::string identifier;          // local, stable across edits and moves
  std::string externalIdentifier;  // the iCalendar UID
  std::string title;
  std::string calendarIdentifier;  // the reminder list
  std::optional<std::string> url;
  std::optional<std::string> notes;
  std::vector<CalendarAlarm> alarms;
  bool hasRecurrenceRules = false;  // read only
  std::optional<Date> lastModified;
  std::optional<Date> creationDate;

  // Reminder fields.
  std::optional<DueDateComponents> dueDateComponents;
  int priority = 0;  // 0 none, 1 highest ... 9 lowest
  bool completed = false;
  // Set to now when the flag turns on (unless the record carries a date other
  // than the stored one); gone when it turns off, so that nothing in the
  // item says it was done.
  std::optional<Date> completionDate;

  bool hasAlarms() const { return !alarms.empty(); }
  bool operator==(const ReminderRecord&) const = default;
};

struct EventRecord {
  // Common to every item.
  std::string identifier;
  std::string externalIdentifier;
  std::string title;
  std::string calendarIdentifier;  // the event calendar
  std::optional<std::string> url;
  std::optional<std::string> notes;
  std::vector<CalendarAlarm> alarms;
  bool hasRecurrenceRules = false;  // read only; true when recurrenceRules or RDATEs exist
  std::optional<Date> lastModified;
  std::optional<Date> creationDate;

  // Event fields.
  Date startDate;
  Date endDate;
  bool allDay = false;
  std::optional<std::string> location;
  // The zone of a timed event's start and end: an IANA id or "UTC"; absent for
  // floating times and all-day events. New timed events without a zone are
  // written in the store's own zone.
  std::optional<std::string> timeZone;
  // RRULE values ("FREQ=WEEKLY;COUNT=4"). Written when the whole series is
  // saved; ignored when one occurrence is saved.
  std::vector<std::string> recurrenceRules;
  // For an occurrence of a repeating event: the occurrence's original start
  // (its RECURRENCE-ID). Absent for a single event and for a whole series.
  std::optional<Date> occurrenceDate;

  bool hasAlarms() const { return !alarms.empty(); }
  bool operator==(const EventRecord&) const = default;
};

using CalendarItem = std::variant<ReminderRecord, EventRecord>;

// How much of a repeating event a save or a removal touches.
enum class EventSpan {
  thisEvent,     // only the occurrence named by occurrenceDate (the whole item when absent)
  futureEvents,  // that occurrence and every later one
};

enum class CalendarStoreErrorCode {
  notFound,         // no item or calendar with that identifier (or occurrence)
  accessDenied,     // the entity type is not authorised
  readOnly,         // the calendar does not allow content modifications
  invalidArgument,  // the record cannot be saved as given
  io,               // reading or writing the files failed
};

// What a write that a calendar refused was to do, as the refusal says it:
// "Could not <what> <where> <folder>: …".
struct RefusedWrite {
  const char* what;
  const char* where;
};
inline constexpr RefusedWrite kRefusedSave{"save the item", "in"};
inline constexpr RefusedWrite kRefusedChange{"change the item", "in"};
inline constexpr RefusedWrite kRefusedMove{"move the item", "to"};
inline constexpr RefusedWrite kRefusedDelete{"delete the item", "from"};
inline constexpr RefusedWrite kRefusedPutBack{"put the item back", "in"};
inline constexpr RefusedWrite kRefusedCalendar{"change the calendar", "in"};

// Why a calendar that allows no changes refused a write: the folder that
// cannot be written with the cause in the system's words, or (no folder)
// the title of the calendar marked read-only.
struct WriteRefusal {
  std::string folder;
  std::string cause;
  std::string title;

  // "Could not change the item in /…/todos: Permission denied." or "Could
  // not change the item: the calendar "Holidays" is read-only."
  std::string text(RefusedWrite refused) const {
    const std::string couldNot = std::string("Could not ") + refused.what;
    if (!folder.empty())
      return couldNot + " " + refused.where + " " + folder + ": " + cause + ".";
    return couldNot + ": the calendar \"" + title + "\" is read-only.";
  }
};

class CalendarStoreError : public std::runtime_error {
 public:
  CalendarStoreError(CalendarStoreErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  // readOnly: `refused` could not be done, for `why`.
  CalendarStoreError(const WriteRefusal& why, RefusedWrite refused)
      : std::runtime_error(why.text(refused)),
        code_(CalendarStoreErrorCode::readOnly),
        refusal_(why) {}
  CalendarStoreErrorCode code() const { return code_; }
  // Why a read-only calendar refused the write; absent for other failures.
  const std::optional<WriteRefusal>& refusal() const { return refusal_; }

 private:
  CalendarStoreErrorCode code_;
  std::optional<WriteRefusal> refusal_;
};

// The years a calendar file holds dates in: four digits, from 1. A date
// outside them is refused (invalidArgument) before anything is written, with
// this text; `what` names the date ("The due date").
inline constexpr int kFirstCalendarFileYear = 1;
inline constexpr int kLastCalendarFileYear = 9999;
inline std::string calendarFileYearsText(const std::string& what) {
  return what + " must be between the years 1 and 9999.";
}

using StoreObserverToken = std::uint64_t;

// The items that changed between an earlier change count and a later one.
struct CalendarChanges {
  // The count the changes lead up to: what the store held when it answered.
  std::uint64_t changeCount = 0;
  // The items added or changed since, as the store held them then (a
  // repeating event as its series record, as calendarItem gives it), in
  // identifier order. An item the reader may not read (no access to its
  // entity type) counts as removed.
  std::vector<CalendarItem> changed;
  // The identifiers of the items removed since, in order.
  std::vector<std::string> removed;
  bool operator==(const CalendarChanges&) const = default;
};

class CalendarStore {
 public:
  virtual ~CalendarStore() = default;

  // Access.
  virtual AuthorizationStatus authorizationStatus(EntityType type) const = 0;
  // Asks for full access to one entity type. Blocks until answered.
  virtual AccessResponse requestFullAccess(EntityType type) = 0;

  // Accounts and calendars, in the store's order.
  virtual std::vector<CalendarSource> sources() const = 0;
  // The calendars of an entity type, and those of the other type that hold
  // items of this one too (a collection of events and todos): those keep
  // their own entity type, the type new items in them take.
  virtual std::vector<CalendarInfo> calendars(EntityType type) const = 0;
  virtual std::optional<CalendarInfo> calendar(const std::string& identifier) const = 0;
  virtual std::optional<CalendarInfo> defaultCalendarForNewReminders() const = 0;
  virtual std::optional<CalendarInfo> defaultCalendarForNewEvents() const = 0;
  // The calendars that hold nothing yet and have no entity type of their
  // own (a folder a sync of an empty calendar or list leaves), which
  // calendars() lists as calendars of events meanwhile: either kind of item
  // may go there. None where every calendar has its type.
  virtual std::vector<CalendarInfo> emptyCalendars() const { return {}; }
  // Saves a calendar: a new one (empty identifier) is made in its source with
  // its title, entity type and colour; an existing one gets the new title and
  // colour, and the entity type too when it is one of emptyCalendars().
  // Returns the calendar as saved.
  virtual CalendarInfo saveCalendar(const CalendarInfo& calendar) = 0;
  // Where the calendars are kept, as the user would look for them (a
  // folder); empty when there is no such place to name.
  virtual std::string location() const { return {}; }
  // Why no calendars can be read or written because their place is not
  // there (the folder is missing, or something else stands in its place):
  // "the calendar folder <folder> does not exist", say; absent while it is
  // there, whatever access it gives.
  virtual std::optional<std::string> missingPlace() const { return std::nullopt; }
  // How many times the calendars became usable after the store was made: a
  // folder made, put back or made writable (the program sets up its lists
  // again then). Stays 0 where they never come and go.
  virtual std::uint64_t arrivals() const { return 0; }

  // Items.
  virtual std::optional<CalendarItem> calendarItem(const std::string& identifier) const = 0;
  virtual ReminderRecord saveReminder(const ReminderRecord& reminder) = 0;
  virtual EventRecord saveEvent(const EventRecord& event, EventSpan span) = 0;
  virtual void removeReminder(const std::string& identifier) = 0;
  // Removes an event, or (with an occurrenceDate on a repeating event) one
  // occurrence, or that occurrence and the later ones.
  virtual void removeEvent(const EventRecord& event, EventSpan span) = 0;
  // Puts back an item this store removed whole (removeReminder, or
  // removeEvent of a whole event or series) as it was: the same content, in
  // the calendar it was removed from, under the same identifier. Absent when
  // the store kept nothing of it, or when an item with that identifier is
  // there again. Throws CalendarStoreError when it is kept but cannot go back
  // (its calendar is gone (notFound) or read-only, or the write failed).
  virtual std::optional<CalendarItem> restoreRemovedItem(const std::string& identifier) {
    (void)identifier;
    return std::nullopt;
  }

  // Queries. Absent calendar lists mean every calendar of the entity type.
  // Open reminders due before `dueEnd` (those without a due date only when
  // `dueEnd` is absent).
  virtual std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const = 0;
  // Completed reminders with a completion date in [completionStart, completionEnd).
  virtual std::vector<ReminderRecord> completedReminders(
      std::optional<Date> completionStart, std::optional<Date> completionEnd,
      const std::optional<std::vector<std::string>>& calendars) const = 0;
  // Events overlapping [start, end), each occurrence of a repeating event as
  // its own record, ordered by start.
  virtual std::vector<EventRecord> events(
      Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const = 0;
  // The same for the events with those identifiers only, whatever their
  // calendar: what events() gives of them.
  virtual std::vector<EventRecord> eventsOf(const std::vector<std::string>& identifiers,
                                            Date start, Date end) const = 0;

  // A count that grows with every change the store applies: its own saves
  // and removals, calendar and access changes, and what other programs
  // changed in its files. Reading it first applies the changes already made
  // on disk, so a count read after a change has been made (by anyone) differs
  // from every count read before it. Equal counts mean the reads in between
  // saw the same data.
  virtual std::uint64_t changeCount() const = 0;

  // Which items changed since `changeCount` (a count this store gave), up to
  // the count it reaches now (reading it as changeCount() does); absent when
  // the store cannot say: a count too old or unknown to it, calendars,
  // accounts or access changed since, or other programs' changes read
  // wholesale. A reader that kept what the queries answered at that count
  // can then bring it up to date with these items alone; otherwise it reads
  // afresh. A store that answers keeps its queries' orders reproducible:
  // reminders in identifier order, events by start, then identifier.
  virtual std::optional<CalendarChanges> changesSince(std::uint64_t changeCount) const = 0;

  // The store-changed notification: after our own saves and when another
  // program changes the files. Handlers run on a thread of the store's choice
  // without any lock of the store held.
  virtual StoreObserverToken addStoreChangedObserver(std::function<void()> handler) = 0;
  // When it returns, the handler is not running and is never called again
  // (from within the handler itself: only the latter).
  virtual void removeStoreChangedObserver(StoreObserverToken token) = 0;
};

}  // namespace pavisk
