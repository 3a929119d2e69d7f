// What every calendar store promises its callers, run on the folder store and
// on the fake that stands in for it: the same cases, so that the fake cannot
// drift from the store it replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "support/calendar_backends.hpp"
#include "support/change_waiter.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"

namespace pavisk {
namespace {

using testing::nyTime;
using testing::storeErrorCode;
using testing::unixTime;

// GoogleTest builds a new fixture, and with it a new backend object, for each test, so no test
// sees what another saved. A test body starts with two empty reminder lists, list and other, and
// the backend's default event calendar. The cases reach the store through store() and steer its
// clock, access and read-only state through backend.
template <typename Backend>
class CalendarStoreContract : public ::testing::Test {
 protected:
  // The default calendar is dereferenced unchecked, so a backend has to come up with one already
  // in place and with events readable.
  CalendarStoreContract()
      : list(saveList("Reminders")),
        other(saveList("Errands")),
        calendar(*store().defaultCalendarForNewEvents()) {}

  CalendarStore& store() { return backend.store(); }

  // Leaves the identifier unset, which asks the store for a new calendar. Callers must use the
  // returned copy, since that is the one that carries the identifier.
  CalendarInfo saveList(const std::string& title) {
    CalendarInfo c;
    c.title = title;
    c.entityType = EntityType::reminder;
    c.sourceIdentifier = backend.sourceId();
    return store().saveCalendar(c);
  }

  // Builds a record in memory only; nothing reaches the store until a test passes it to
  // saveReminder. With no identifier, that save creates a reminder instead of editing one.
  ReminderRecord reminder(const std::string& title) const {
    ReminderRecord r;
    r.title = title;
    r.calendarIdentifier = list.identifier;
    return r;
  }

  // The end is given as a length in seconds: a start of 09:00 with 3600 ends at 10:00. Like
  // reminder(), it saves nothing.
  EventRecord event(const std::string& title, Date start, double seconds) const {
    EventRecord e;
    e.title = title;
    e.calendarIdentifier = calendar.identifier;
    e.startDate = start;
    e.endDate = start.adding(seconds);
    return e;
  }

  // Sorted by title, so that the tests compare what is open without depending on the order in
  // which the store lists it. Duplicates are kept, so a reminder stored twice would show. Without
  // dueEnd, undated reminders are included.
  std::vector<std::string> openTitles(std::optional<Date> dueEnd) {
    std::vector<std::string> titles;
    for (const auto& r : store().incompleteReminders(dueEnd, std::nullopt))
      titles.push_back(r.title);
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  // Unlike openTitles, this keeps the order in which the store returns the events.
  std::vector<Date> starts(Date from, Date to) {
    std::vector<Date> out;
    for (const auto& e : store().events(from, to, std::nullopt))
      out.push_back(e.startDate);
    return out;
  }

  // Must stay the first member: members are initialised in the order of their declaration, and the
  // three below are filled by calls into the store that this one owns or reaches.
  Backend backend;
  CalendarInfo list;
  CalendarInfo other;
  CalendarInfo calendar;
};

// Runs each case once for each type in CalendarBackends, so a new backend is held to the whole
// contract by adding it to that list.
TYPED_TEST_SUITE(CalendarStoreContract, testing::CalendarBackends);

// June 2025 in New York: no clock change nearby.
const Date kJune2At9 = nyTime(2025, 6, 2, 9);
// The range from here to kJuly1 takes in all events that the tests save.
const Date kJune1 = nyTime(2025, 6, 1);
const Date kJuly1 = nyTime(2025, 7, 1);

TYPED_TEST(CalendarStoreContract, CalendarsAreMadeListedAndRenamed) {
  EXPECT_FALSE(this->list.identifier.empty());
  EXPECT_NE(this->list.identifier, this->other.identifier);
  EXPECT_EQ(this->list.title, "Reminders");
  EXPECT_EQ(this->list.entityType, EntityType::reminder);
  EXPECT_EQ(this->list.sourceIdentifier, this->backend.sourceId());
  EXPECT_TRUE(this->list.allowsContentModifications);
  // Compares the whole record, so a lookup has to agree with what the save returned in each field,
  // not just in the identifier.
  EXPECT_EQ(this->store().calendar(this->list.identifier), this->list);
  EXPECT_EQ(this->store().calendars(EntityType::reminder).size(), 2u);
  EXPECT_EQ(this->calendar.entityType, EntityType::event);
  // The two lists saved by the fixture must not turn up here, so asking for one entity type has to
  // leave out the other.
  EXPECT_EQ(this->store().calendars(EntityType::event), std::vector<CalendarInfo>{this->calendar});

  // The copy keeps its identifier, which makes this save an edit of the existing list and not a
  // second list.
  CalendarInfo renamed = this->list;
  renamed.title = "Chores";
  renamed.color = CalendarColor{0, 0, 1, 1};
  const CalendarInfo saved = this->store().saveCalendar(renamed);
  EXPECT_EQ(saved.identifier, this->list.identifier);
  EXPECT_EQ(saved.title, "Chores");
  EXPECT_EQ(saved.color, (CalendarColor{0, 0, 1, 1}));
  EXPECT_EQ(this->store().calendar(this->list.identifier), saved);

  EXPECT_FALSE(this->store().calendar("no-such-calendar"));
  // An identifier that is set but unknown is an error. The store must not take it as a request to
  // create a calendar under that name.
  CalendarInfo ghost = this->list;
  ghost.identifier = "no-such-calendar";
  EXPECT_EQ(storeErrorCode([&] { this->store().saveCalendar(ghost); }),
            CalendarStoreErrorCode::notFound);
  // Here the identifier is empty, so this would be a new calendar, and what cannot be found is the
  // account it should belong to.
  CalendarInfo homeless;
  homeless.title = "Nowhere";
  homeless.sourceIdentifier = "no-such-account";
  EXPECT_EQ(storeErrorCode([&] { this->store().saveCalendar(homeless); }),
            CalendarStoreErrorCode::notFound);
}

TYPED_TEST(CalendarStoreContract, ASavedReminderReadsBackAsSaved) {
  ReminderRecord r = this->reminder("Call the plumber");
  r.notes = "Ask about the boiler\n\n#home";
  r.url = "https://example.com/a?b=1";
  r.priority = 5;
  r.dueDateComponents = DueDateComponents{2025, 6, 2, 16, 45, std::nullopt, "America/New_York"};
  // One alarm has a date and the other only an offset, so both forms have to survive the save.
  r.alarms = {CalendarAlarm{kJune2At9, 0, AlarmProximity::none},
              CalendarAlarm{std::nullopt, -900, AlarmProximity::none}};
  const ReminderRecord saved = this->store().saveReminder(r);

  EXPECT_FALSE(saved.identifier.empty());
  EXPECT_FALSE(saved.externalIdentifier.empty());
  // Both stamps come from the backend's clock, which stands at its start time until a test calls
  // setNow, so they can be compared exactly.
  EXPECT_EQ(saved.creationDate, testing::backendStartTime());
  EXPECT_EQ(saved.lastModified, testing::backendStartTime());
  // The request has no identifiers or stamps of its own, so those are taken from the saved record
  // before comparing. Everything else must come back as it was given.
  EXPECT_EQ(saved, testing::withStoreFields(r, saved));
  EXPECT_EQ(this->store().calendarItem(saved.identifier), CalendarItem{saved});
  // The external identifier names the item to other programs, not to the store.
  if (saved.externalIdentifier != saved.identifier) {
    // A backend may use one string for both identifiers. The lookup then rightly finds the item,
    // which is why this check is conditional.
    EXPECT_FALSE(this->store().calendarItem(saved.externalIdentifier));
  }
}

TYPED_TEST(CalendarStoreContract, EditsKeepTheIdentifiersAndMoveBetweenLists) {
  const ReminderRecord first = this->store().saveReminder(this->reminder("Book"));
  // Sets the clock between the two saves, so that lastModified shows the time of the edit while
  // creationDate has to stay at that of the first save.
  this->backend.setNow(unixTime(1750000000));
  ReminderRecord edit = first;
  edit.title = "Book tickets";
  edit.calendarIdentifier = this->other.identifier;
  const ReminderRecord moved = this->store().saveReminder(edit);
  EXPECT_EQ(moved.identifier, first.identifier);
  EXPECT_EQ(moved.externalIdentifier, first.externalIdentifier);
  EXPECT_EQ(moved.calendarIdentifier, this->other.identifier);
  EXPECT_EQ(moved.creationDate, first.creationDate);
  EXPECT_EQ(moved.lastModified, unixTime(1750000000));
  // Both lists are checked: the old one must be empty and the new one must hold exactly one, so a
  // move that left a copy behind would fail.
  EXPECT_TRUE(
      this->store().incompleteReminders(std::nullopt, std::vector{this->list.identifier}).empty());
  EXPECT_EQ(
      this->store().incompleteReminders(std::nullopt, std::vector{this->other.identifier}).size(),
      1u);
  EXPECT_EQ(std::get<ReminderRecord>(*this->store().calendarItem(first.identifier)).title,
            "Book tickets");
}

TYPED_TEST(CalendarStoreContract, CompletionIsStampedWhenTickedAndDroppedWhenReopened) {
  const Date start = testing::backendStartTime();
  ReminderRecord r = this->store().saveReminder(this->reminder("Water plants"));
  EXPECT_FALSE(r.completionDate);

  r.completed = true;
  ReminderRecord done = this->store().saveReminder(r);
  EXPECT_EQ(done.completionDate, start);
  // The record still carries the completionDate from the save before. The store has to drop it
  // because completed is false, although the caller did not clear it.
  done.completed = false;
  ReminderRecord reopened = this->store().saveReminder(done);
  EXPECT_FALSE(reopened.completed);
  EXPECT_EQ(reopened.completionDate, std::nullopt);
  EXPECT_EQ(this->openTitles(std::nullopt), std::vector<std::string>{"Water plants"});
  EXPECT_TRUE(this->store().completedReminders(std::nullopt, std::nullopt, std::nullopt).empty());

  // Ticked again a day later: completed then.
  this->backend.setNow(start.adding(86400));
  // The reopened record has no completionDate, so the store must stamp the present time and not
  // bring back the first stamp.
  reopened.completed = true;
  ReminderRecord again = this->store().saveReminder(reopened);
  EXPECT_EQ(again.completionDate, start.adding(86400));
  EXPECT_TRUE(this->openTitles(std::nullopt).empty());

  // A date the caller gives is kept as given.
  again.completionDate = start.adding(-3600);
  EXPECT_EQ(this->store().saveReminder(again).completionDate, start.adding(-3600));

  // Completed within [from, to).
  auto completed = [&](std::optional<Date> from, std::optional<Date> to) {
    return this->store().completedReminders(from, to, std::nullopt).size();
  };
  // The reminder now counts as completed at start - 3600. A range beginning exactly there holds
  // it, one beginning a second later does not, and one ending exactly there does not either.
  EXPECT_EQ(completed(start.adding(-3600), start), 1u);
  EXPECT_EQ(completed(start.adding(-3599), std::nullopt), 0u);
  EXPECT_EQ(completed(std::nullopt, start.adding(-3600)), 0u);
  EXPECT_EQ(completed(std::nullopt, std::nullopt), 1u);
  EXPECT_EQ(this->store()
                .completedReminders(std::nullopt, std::nullopt, std::vector{this->other.identifier})
                .size(),
            0u);

  // A new reminder saved as done is stamped too.
  ReminderRecord doneAtOnce = this->reminder("Already done");
  // The clock still stands a day after start, which is the stamp expected below.
  doneAtOnce.completed = true;
  EXPECT_EQ(this->store().saveReminder(doneAtOnce).completionDate, start.adding(86400));
}

TYPED_TEST(CalendarStoreContract, OpenRemindersAreThoseDueStrictlyBeforeTheEnd) {
  struct Case {
    const char* title;
    DueDateComponents due;
    Date instant;  // as the store's New York zone reads it
  };
  // In June New York is four hours behind UTC and Berlin two ahead. So 16:45 in Berlin is 14:45
  // UTC and 10:45 in New York, and 16:45:30 UTC is 12:45:30 there. A bare date counts from its
  // midnight, and a time without a zone is read as New York time.
  const Case cases[] = {
      {"date only",
       {2025, 6, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       nyTime(2025, 6, 2)},
      {"floating", {2025, 6, 2, 16, 45, std::nullopt, std::nullopt}, nyTime(2025, 6, 2, 16, 45)},
      {"zoned", {2025, 6, 2, 16, 45, std::nullopt, "Europe/Berlin"}, nyTime(2025, 6, 2, 10, 45)},
      {"UTC", {2025, 6, 2, 16, 45, 30, "UTC"}, nyTime(2025, 6, 2, 12, 45).adding(30)},
  };
  for (const Case& c : cases) {
    ReminderRecord r = this->reminder(c.title);
    r.dueDateComponents = c.due;
    // The components must come back in the form they were given, with missing parts still missing
    // and the zone unchanged, not converted to an instant.
    EXPECT_EQ(this->store().saveReminder(r).dueDateComponents, c.due);
  }
  this->store().saveReminder(this->reminder("undated"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto holds = [&](Date end) {
      const auto titles = this->openTitles(end);
      return std::count(titles.begin(), titles.end(), c.title) == 1;
    };
    // The two checks together pin the due moment: it lies before instant + 1 second but not before
    // instant itself.
    EXPECT_TRUE(holds(c.instant.adding(1)));
    EXPECT_FALSE(holds(c.instant));
  }
  // Any end leaves out the undated reminder, so four of the five remain; without an end all five
  // are open.
  EXPECT_EQ(this->openTitles(nyTime(2026, 1, 1)).size(), 4u);
  EXPECT_EQ(this->openTitles(std::nullopt).size(), 5u);
}

TYPED_TEST(CalendarStoreContract, UnknownIdentifiersAndWrongKindsAreNotFound) {
  const ReminderRecord r = this->store().saveReminder(this->reminder("x"));
  const EventRecord e =
      this->store().saveEvent(this->event("y", kJune2At9, 3600), EventSpan::thisEvent);
  auto code = [](auto&& call) { return storeErrorCode(call); };
  const auto notFound = CalendarStoreErrorCode::notFound;
  // This identifier does exist but names an event, so the store has to check the kind of the item
  // and not just look it up.
  EXPECT_EQ(code([&] { this->store().removeReminder(e.identifier); }), notFound);
  EXPECT_EQ(code([&] { this->store().removeReminder("missing"); }), notFound);
  // The reverse case: an event record that carries a reminder's identifier must neither remove nor
  // overwrite that reminder.
  EventRecord asEvent = e;
  asEvent.identifier = r.identifier;
  EXPECT_EQ(code([&] { this->store().removeEvent(asEvent, EventSpan::thisEvent); }), notFound);
  EXPECT_EQ(code([&] { this->store().saveEvent(asEvent, EventSpan::thisEvent); }), notFound);
  ReminderRecord ghost = r;
  ghost.identifier = "missing";
  EXPECT_EQ(code([&] { this->store().saveReminder(ghost); }), notFound);
  ReminderRecord lost = this->reminder("lost");
  lost.calendarIdentifier = "no-such-list";
  EXPECT_EQ(code([&] { this->store().saveReminder(lost); }), notFound);
  // Nothing was changed by the failures.
  EXPECT_TRUE(this->store().calendarItem(r.identifier));
  EXPECT_TRUE(this->store().calendarItem(e.identifier));
  EXPECT_EQ(this->openTitles(std::nullopt), std::vector<std::string>{"x"});
}

TYPED_TEST(CalendarStoreContract, ReadOnlyCalendarsRefuseChanges) {
  // Saved while the list can still be changed, so that there is an item on which to try edits, a
  // move and a removal.
  const ReminderRecord kept = this->store().saveReminder(this->reminder("kept"));
  this->backend.setReadOnly(this->list.identifier);
  EXPECT_FALSE(this->store().calendar(this->list.identifier)->allowsContentModifications);
  const auto readOnly = CalendarStoreErrorCode::readOnly;
  EXPECT_EQ(storeErrorCode([&] { this->store().saveReminder(this->reminder("new")); }), readOnly);
  ReminderRecord edit = kept;
  edit.title = "changed";
  EXPECT_EQ(storeErrorCode([&] { this->store().saveReminder(edit); }), readOnly);
  // The target list is writable, but moving the reminder would take it out of the read-only one,
  // so the move is refused as well.
  edit.calendarIdentifier = this->other.identifier;
  EXPECT_EQ(storeErrorCode([&] { this->store().saveReminder(edit); }), readOnly);
  EXPECT_EQ(storeErrorCode([&] { this->store().removeReminder(kept.identifier); }), readOnly);
  // Equality of the whole record shows that no refused edit left a trace, not even in
  // lastModified.
  EXPECT_EQ(this->store().calendarItem(kept.identifier), CalendarItem{kept});
}

TYPED_TEST(CalendarStoreContract, WithoutFullAccessNothingIsReadAndOnlyWriteAccessWrites) {
  const ReminderRecord r = this->store().saveReminder(this->reminder("Secret"));
  const EventRecord e =
      this->store().saveEvent(this->event("Meeting", kJune2At9, 3600), EventSpan::thisEvent);
  // The order matters: writeOnly comes last, so it is still in force after the loop, where the
  // "Blind" reminder is saved under it.
  for (const auto status : {AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
    SCOPED_TRACE(static_cast<int>(status));
    this->backend.setAccess(EntityType::reminder, status);
    this->backend.setAccess(EntityType::event, status);
    // Reading without access yields nothing instead of an error, as if the store were empty;
    // refused writes further down do report accessDenied.
    EXPECT_FALSE(this->store().calendarItem(r.identifier));
    EXPECT_FALSE(this->store().calendarItem(e.identifier));
    EXPECT_TRUE(this->store().incompleteReminders(std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(this->store().completedReminders(std::nullopt, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(this->store().events(kJune1, kJuly1, std::nullopt).empty());
    EXPECT_TRUE(this->store().calendars(EntityType::reminder).empty());
    EXPECT_TRUE(this->store().calendars(EntityType::event).empty());
    EXPECT_FALSE(this->store().calendar(this->list.identifier));
    EXPECT_FALSE(this->store().defaultCalendarForNewEvents());
  }
  // Write-only access writes.
  EXPECT_FALSE(this->store().saveReminder(this->reminder("Blind")).identifier.empty());
  // Refused access neither writes nor removes.
  this->backend.setAccess(EntityType::reminder, AuthorizationStatus::denied);
  this->backend.setAccess(EntityType::event, AuthorizationStatus::denied);
  const auto denied = CalendarStoreErrorCode::accessDenied;
  EXPECT_EQ(storeErrorCode([&] { this->store().saveReminder(r); }), denied);
  EXPECT_EQ(storeErrorCode([&] { this->store().removeReminder(r.identifier); }), denied);
  EXPECT_EQ(storeErrorCode([&] { this->store().saveEvent(e, EventSpan::thisEvent); }), denied);
  EXPECT_EQ(storeErrorCode([&] { this->store().removeEvent(e, EventSpan::thisEvent); }), denied);
  EXPECT_EQ(storeErrorCode([&] { this->saveList("Hidden"); }), denied);

  this->backend.setAccess(EntityType::reminder, AuthorizationStatus::fullAccess);
  this->backend.setAccess(EntityType::event, AuthorizationStatus::fullAccess);
  // "Blind" shows that the write-only save was really kept, and "Secret" that the refused removal
  // did nothing.
  EXPECT_EQ(this->openTitles(std::nullopt), (std::vector<std::string>{"Blind", "Secret"}));
  EXPECT_EQ(this->store().calendarItem(e.identifier), CalendarItem{e});
}

TYPED_TEST(CalendarStoreContract, EventsOverlappingARangeInOrderOfStart) {
  const EventRecord timed =
      this->store().saveEvent(this->event("Dentist", kJune2At9, 3600), EventSpan::thisEvent);
  EXPECT_FALSE(timed.hasRecurrenceRules);
  EXPECT_FALSE(timed.occurrenceDate);
  // New timed events without a zone are kept in the store's own zone.
  EXPECT_EQ(timed.timeZone, "America/New_York");
  // Saved after the dentist but starting a day earlier, so the order checked below must come from
  // the start times and not from the order of saving.
  EventRecord day = this->event("Holiday", nyTime(2025, 6, 1), 86400);
  day.allDay = true;
  day.location = "  Beach ";
  day = this->store().saveEvent(day, EventSpan::thisEvent);
  EXPECT_TRUE(day.allDay);
  EXPECT_EQ(day.startDate, nyTime(2025, 6, 1));
  EXPECT_EQ(day.endDate, nyTime(2025, 6, 2));
  EXPECT_EQ(day.location, "  Beach ");
  // An all-day event is given no zone, unlike the timed one above.
  EXPECT_FALSE(day.timeZone);

  const auto june = this->store().events(kJune1, kJuly1, std::nullopt);
  ASSERT_EQ(june.size(), 2u);
  EXPECT_EQ(june[0], day);
  EXPECT_EQ(june[1], timed);
  // Overlapping the start of a range counts; ending exactly at its start does not.
  EXPECT_EQ(this->starts(kJune2At9.adding(1800), kJuly1), std::vector<Date>{kJune2At9});
  // The dentist's hour ends at 10:00, exactly where this range begins, so it is left out; the
  // range before it began at 09:30, inside that hour.
  EXPECT_TRUE(this->starts(kJune2At9.adding(3600), kJune2At9.adding(7200)).empty());
  EXPECT_TRUE(this->starts(kJuly1, kJuly1.adding(86400)).empty());
  // An identifier that matches no calendar gives an empty result, not an error.
  EXPECT_TRUE(this->store().events(kJune1, kJuly1, std::vector<std::string>{"other"}).empty());
  EXPECT_EQ(this->store().events(kJune1, kJuly1, std::vector{this->calendar.identifier}).size(),
            2u);
}

// A daily series of three, 09:00-09:30 from June 2.
template <typename Backend>
class CalendarStoreSeriesContract : public CalendarStoreContract<Backend> {
 protected:
  // The base constructor has already run, so the calendar is there to use. The span does not limit
  // a first save: the whole rule is stored, and June 2, 3 and 4 come out of it.
  CalendarStoreSeriesContract() {
    EventRecord daily = this->event("Standup", kJune2At9, 1800);
    daily.recurrenceRules = {"FREQ=DAILY;COUNT=3"};
    series = this->store().saveEvent(daily, EventSpan::thisEvent);
  }
  std::vector<EventRecord> occurrences() {
    return this->store().events(kJune1, kJuly1, std::nullopt);
  }
  EventRecord series;
};

TYPED_TEST_SUITE(CalendarStoreSeriesContract, testing::CalendarBackends);

TYPED_TEST(CalendarStoreSeriesContract, EachOccurrenceIsItsOwnRecord) {
  EXPECT_TRUE(this->series.hasRecurrenceRules);
  EXPECT_EQ(this->series.recurrenceRules, std::vector<std::string>{"FREQ=DAILY;COUNT=3"});
  const auto all = this->occurrences();
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].identifier, this->series.identifier);
    EXPECT_EQ(all[i].title, "Standup");
    // Whole days of 86400 seconds work because no clock change falls in the series: for i = 2 this
    // is June 4 at 09:00.
    EXPECT_EQ(all[i].startDate, kJune2At9.adding(86400.0 * static_cast<double>(i)));
    EXPECT_EQ(all[i].endDate, all[i].startDate.adding(1800));
    EXPECT_EQ(all[i].occurrenceDate, all[i].startDate);
    EXPECT_TRUE(all[i].hasRecurrenceRules);
  }
  // By its identifier the series itself, not one of its occurrences.
  const auto item = this->store().calendarItem(this->series.identifier);
  ASSERT_TRUE(item);
  const EventRecord& master = std::get<EventRecord>(*item);
  EXPECT_TRUE(master.hasRecurrenceRules);
  EXPECT_FALSE(master.occurrenceDate);
  EXPECT_EQ(master.startDate, kJune2At9);
}

TYPED_TEST(CalendarStoreSeriesContract, OneOccurrenceIsMovedOrRemovedAlone) {
  const auto all = this->occurrences();
  ASSERT_EQ(all.size(), 3u);
  // The copy's identifier names the series and its occurrenceDate the one occurrence, so changing
  // the start below does not change which occurrence is saved.
  EventRecord second = all[1];
  second.title = "Standup (moved)";
  second.startDate = second.startDate.adding(3600);
  second.endDate = second.endDate.adding(3600);
  EventRecord moved = this->store().saveEvent(second, EventSpan::thisEvent);
  EXPECT_EQ(moved.identifier, this->series.identifier);
  // The occurrence keeps its original place, June 3 at 09:00, as its occurrenceDate, though it now
  // starts at 10:00. That is how a later save finds it again.
  EXPECT_EQ(moved.occurrenceDate, all[1].startDate);
  EXPECT_EQ(moved.startDate, all[1].startDate.adding(3600));
  // Saved again, the moved occurrence is still one occurrence.
  moved.title = "Standup (moved twice)";
  this->store().saveEvent(moved, EventSpan::thisEvent);

  this->store().removeEvent(all[2], EventSpan::thisEvent);
  const auto after = this->occurrences();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].title, "Standup");
  EXPECT_EQ(after[0].startDate, all[0].startDate);
  EXPECT_EQ(after[1].title, "Standup (moved twice)");
  EXPECT_EQ(after[1].identifier, this->series.identifier);
  EXPECT_EQ(after[1].occurrenceDate, all[1].startDate);
  EXPECT_EQ(after[1].startDate, all[1].startDate.adding(3600));

  // The removed occurrence, or a time between occurrences, is not found.
  for (const Date missing : {all[2].startDate, all[0].startDate.adding(7200)}) {
    EventRecord ghost = all[0];
    // The start still belongs to the first occurrence, which exists. The store must go by
    // occurrenceDate and not fall back on the start, or it would change the wrong one.
    ghost.occurrenceDate = missing;
    EXPECT_EQ(storeErrorCode([&] { this->store().removeEvent(ghost, EventSpan::thisEvent); }),
              CalendarStoreErrorCode::notFound);
    EXPECT_EQ(storeErrorCode([&] { this->store().saveEvent(ghost, EventSpan::thisEvent); }),
              CalendarStoreErrorCode::notFound);
  }
}

TYPED_TEST(CalendarStoreSeriesContract, RemovingFromAnOccurrenceOnEndsTheSeries) {
  const auto all = this->occurrences();
  ASSERT_EQ(all.size(), 3u);
  // Cuts the series from June 3 on, which leaves June 2 alone.
  this->store().removeEvent(all[1], EventSpan::futureEvents);
  EXPECT_EQ(this->starts(kJune1, kJuly1), std::vector<Date>{all[0].startDate});
  // From the first occurrence on: the whole series.
  this->store().removeEvent(all[0], EventSpan::futureEvents);
  EXPECT_TRUE(this->occurrences().empty());
  EXPECT_FALSE(this->store().calendarItem(this->series.identifier));
}

TYPED_TEST(CalendarStoreSeriesContract, TheWholeSeriesIsRemovedByItsRecord) {
  // The same span that removes a single occurrence when given that occurrence's record removes
  // everything when given the record of the series.
  this->store().removeEvent(this->series, EventSpan::thisEvent);
  EXPECT_TRUE(this->occurrences().empty());
  EXPECT_FALSE(this->store().calendarItem(this->series.identifier));
}

TYPED_TEST(CalendarStoreContract, ObserversHearChangesUntilRemoved) {
  testing::ChangeWaiter waiter(this->store());
  // Read before the change is made, so that a notification arriving before the wait begins still
  // counts as a new one.
  int seen = waiter.count();
  ReminderRecord r = this->store().saveReminder(this->reminder("Ours"));
  ASSERT_TRUE(waiter.waitBeyond(seen));
  seen = waiter.count();
  this->store().removeReminder(r.identifier);
  ASSERT_TRUE(waiter.waitBeyond(seen));

  // A handler removed by one that runs before it is not called; nor is one
  // removed while idle.
  std::atomic<int> removedCalls{0};
  // Both tokens are declared ahead of the handlers, which capture them by reference: the first
  // handler needs the token of the second, which is registered only after it.
  StoreObserverToken second = 0;
  StoreObserverToken first = 0;
  first = this->store().addStoreChangedObserver([&] {
    this->store().removeStoreChangedObserver(second);
    this->store().removeStoreChangedObserver(first);
  });
  second = this->store().addStoreChangedObserver([&] { ++removedCalls; });
  const StoreObserverToken idle = this->store().addStoreChangedObserver([&] { ++removedCalls; });
  this->store().removeStoreChangedObserver(idle);
  testing::ChangeWaiter last(this->store());  // registered last, so it runs after the others
  seen = last.count();
  this->store().saveReminder(this->reminder("Again"));
  // Once the last handler has been called, the earlier ones have had their turn, so a count of
  // zero means they were skipped and not merely late.
  ASSERT_TRUE(last.waitBeyond(seen));
  EXPECT_EQ(removedCalls.load(), 0);
}

}  // namespace
}  // namespace pavisk
