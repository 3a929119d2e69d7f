#pragma once

// The item store over the user's calendar store: reminders, todos and tasks
// are reminders in reminder lists, events are events in calendars.
//
// Access: only full access counts. Reading operations answer empty (absent,
// 0) without it; creating fails with ItemStoreError::accessDenied naming
// "Reminders" or "Calendars" (placeMissing, naming the folder, where the
// calendar store says its place is not there).
//
// The store is made of three parts: CalendarLists (access, the program's own
// lists and calendars, the configuration), RecordMapping (records to PavItem
// and back, the notes convention) and the item operations here (in
// event_kit_store.cpp and the files beside it that event_kit_store_internal.hpp
// lists). The list and mapping operations below pass straight through to
// those parts.
//
// Threads: the store does not serialise its callers. Its one lock (in
// CalendarLists) guards the configuration only and is held only to copy or
// replace it, never across a call into the calendar store.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/calendar.hpp"
#include "core/sync/calendar_lists.hpp"
#include "core/sync/item_store.hpp"
#include "core/sync/record_mapping.hpp"
#include "core/sync/source_config.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

class EventKitStore final : public ItemStore {
 public:
  using Source = CalendarLists::Source;
  using AccessAnswer = CalendarLists::AccessAnswer;

  static constexpr const char* kRemindersTitle = CalendarLists::kRemindersTitle;
  static constexpr CalendarColor kRemindersColor = CalendarLists::kRemindersColor;
  static constexpr CalendarColor kTodosColor = CalendarLists::kTodosColor;
  static constexpr CalendarColor kTasksColor = CalendarLists::kTasksColor;

  // `calendar` is the user's calendar: dates and due-date components are
  // computed in it. Nothing is asked of the calendar store here.
  EventKitStore(std::shared_ptr<CalendarStore> ek, SourceConfig config,
                Calendar calendar = Calendar::current());

  EventKitStore(const EventKitStore&) = delete;
  EventKitStore& operator=(const EventKitStore&) = delete;

  CalendarStore& ek() const { return *ek_; }
  const Calendar& calendar() const { return calendar_; }

  // --- access, lists and calendars (CalendarLists) ----------------------------

  AccessAnswer requestAccess() { return lists_.requestAccess(); }
  bool remindersAuthorized() const { return lists_.remindersAuthorized(); }
  bool eventsAuthorized() const { return lists_.eventsAuthorized(); }
  std::optional<ItemStoreError> readRefusal(bool reminders, bool events) override {
    if (reminders && !remindersAuthorized())
      return lists_.accessDenied("Reminders");
    if (events && !eventsAuthorized())
      return lists_.accessDenied("Calendars");
    return std::nullopt;
  }
  SourceConfig config() const { return lists_.config(); }
  void setConfig(SourceConfig config) { lists_.setConfig(std::move(config)); }
  CalendarInfo eventCalendar() const { return lists_.eventCalendar(); }
  CalendarInfo reminderList(ItemKind kind) { return lists_.reminderList(kind); }
  std::string listTitle(ItemKind kind) { return lists_.listTitle(kind); }
  std::vector<CalendarInfo> watchedReminderLists() const { return lists_.watchedReminderLists(); }
  std::vector<CalendarInfo> watchedEventCalendars() const { return lists_.watchedEventCalendars(); }
  std::vector<Source> allSources() const { return lists_.allSources(); }
  bool migrateWatchedConfig() { return lists_.migrateWatchedConfig(); }
  std::vector<std::string> ensureLists() { return lists_.ensureLists(); }
  CalendarInfo list(const std::string& named) { return lists_.list(named); }
  std::vector<CalendarSource> reminderSources() const { return lists_.reminderSources(); }
  static std::optional<std::string> hex(const std::optional<CalendarColor>& color) {
    return CalendarLists::hex(color);
  }

  // --- mapping (RecordMapping) --------------------------------------------------

  DueDateComponents components(Date date, bool withTime) const {
    return mapping_.components(date, withTime);
  }
  static std::optional<std::string> notes(const std::optional<std::string>& detail,
                                          const std::vector<std::string>& tags) {
    return RecordMapping::notes(detail, tags);
  }
  PavItem item(const ReminderRecord& reminder, const SourceConfig& config) const {
    return mapping_.item(reminder, config);
  }
  PavItem item(const EventRecord& event) const { return mapping_.item(event); }
  static std::vector<Date> alarmDates(const std::vector<CalendarAlarm>& alarms,
                                      std::optional<Date> relativeTo) {
    return RecordMapping::alarmDates(alarms, relativeTo);
  }

  // --- creating -----------------------------------------------------------

  PavItem create(const ResolvedCapture& capture) override;

  // --- reading ------------------------------------------------------------

  std::optional<PavItem> item(const std::string& id) override;
  std::vector<PavItem> incompleteReminders(std::optional<Date> dueBefore) override;
  std::vector<PavItem> events(Date from, Date to) override;
  // The readings the store keeps, shared: the open reminders, and the
  // events of the span of days kept around the range (or, for a range the
  // span cannot hold, of the range alone).
  SharedItems sharedOpenReminders() override;
  SharedItems sharedEvents(Date from, Date to) override;
  std::vector<PavItem> completedReminders(Date since, std::size_t limit) override;
  std::size_t completedCount(Date since);
  // The completion dates of the completed reminders of the watched lists
  // completed in [since, until), every one of them (no limit), newest first.
  // Empty when reminders cannot be read.
  std::vector<Date> completionDates(Date since, Date until);

  // --- changing -----------------------------------------------------------

  // An event's start, end and all-day flag after a move.
  struct EventTimes {
    Date start;
    Date end;
    bool allDay = false;
    bool operator==(const EventTimes&) const = default;
  };
  // Where an event (or one occurrence) that runs from `start` to `end` goes
  // when it is moved to `date`: to the date's time, with the date's end or
  // its own length (at least a quarter of an hour; an hour when it was all
  // day); to a day without a time, as many whole days long as before when it
  // is all day, else at its own time of day with its own length.
  static EventTimes movedEvent(Date start, Date end, bool allDay, const ResolvedDate& date,
                               const Calendar& calendar);

  PavItem setCompleted(const std::string& id, bool done) override;
  PavItem reschedule(const std::string& id, const ResolvedDate& date) override;
  PavItem rename(const std::string& id, const std::string& title) override;
  // A new title and detail; the tags in the notes stay.
  PavItem retitle(const std::string& id, const std::string& title,
                  const std::optional<std::string>& detail);
  PavItem update(const PavItem& item, std::optional<Date> occurrenceStart) override;
  // The event, or its occurrence starting within a second of
  // `occurrenceStart`; notFound otherwise.
  EventRecord event(const std::string& id, std::optional<Date> occurrenceStart) const;
  std::optional<PavItem> item(const std::string& id, std::optional<Date> occurrenceStart) override;
  void deleteItem(const std::string& id) override;
  void deleteItem(const std::string& id, std::optional<Date> occurrenceStart) override;
  // The item back in the calendar or list it was deleted from: the calendar
  // store's own copy of it when it kept one (the same file, the same
  // identifier), else made anew from the snapshot. When that calendar is
  // gone or read-only, unsupported saying so (never notFound: the undo
  // record stays for another try).
  PavItem restore(const PavItem& item) override;
  // The calendar store's count plus the configuration's: both only grow, so
  // their sum grows when either does.
  std::uint64_t changeCount() override {
    const Stamp now = stamp();
    return now.store + now.config;
  }
  std::optional<ChangeMark> changeMark() override;
  std::optional<ItemChanges> changesSince(const ChangeMark& mark, Date from, Date to) override;

 private:
  // A new item in `target` (the default calendar or list when absent).
  PavItem create(const ResolvedCapture& capture, const std::optional<CalendarInfo>& target);
  // The item made anew from a snapshot, in `home` (the default when absent).
  PavItem recreate(const PavItem& snapshot, const std::optional<CalendarInfo>& home);
  // The item with that identifier; a repeating event as its first occurrence.
  std::optional<CalendarItem> calendarItem(const std::string& id) const;
  // The calendar of `listID` when it exists, accepts changes and holds the
  // entity type; absent otherwise.
  std::optional<CalendarInfo> moveTarget(const std::optional<std::string>& listID,
                                         EntityType type) const;
  PavItem readBack(const ReminderRecord& saved) const { return mapping_.readBack(saved); }
  // The alarm of a reminder due at `due` with a time: at the instant its
  // due-date components name, which keep no seconds, so that it goes off
  // when the reminder is due (a snooze by 1h at 9:41:58 is due, and alerts,
  // at 10:41).
  CalendarAlarm dueAlarm(Date due) const;
  // Refuses a date whose year in the program's zone the calendar files
  // cannot hold (CalendarStoreError, invalidArgument), before anything is
  // written or made; `what` names it ("The due date").
  void requireFileYear(Date date, const std::string& what) const;
  // The same for an event's start and end.
  void requireFileYears(const EventRecord& event) const;

  // The events of the watched calendars in the range, read from the calendar store.
  std::vector<PavItem> readEvents(Date from, Date to);

  // The counts a reading was made at: the calendar store's and the
  // configuration's. Equal stamps mean the reads in between saw the same.
  struct Stamp {
    std::uint64_t store = 0;
    std::uint64_t config = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const { return {ek_->changeCount(), lists_.configChanges()}; }

  // A value read from the calendar store with the stamp read before it and
  // found again after it: while the stamp stays, it is what the store holds.
  // The views, the change tracker, the alarms, the alerts and the engine's
  // lists all read the same things after each change. A kept value is never
  // changed: a change makes a new one (patched from a copy), so a reader
  // that holds the old one, on whatever thread, reads it safely.
  template <typename T>
  class Kept {
   public:
    struct Reading {
      Stamp stamp;
      std::shared_ptr<const T> value;  // null: none
    };
    // The value kept at `stamp`; null when none is.
    std::shared_ptr<const T> at(const Stamp& stamp) {
      std::lock_guard guard(mutex_);
      return reading_.value && reading_.stamp == stamp ? reading_.value : nullptr;
    }
    // The value kept last, whatever its stamp.
    Reading last() {
      std::lock_guard guard(mutex_);
      return reading_;
    }
    // Keeps `value` unless a later reading of the same configuration is kept.
    void keep(const Stamp& stamp, std::shared_ptr<const T> value) {
      std::lock_guard guard(mutex_);
      if (reading_.value && reading_.stamp.config == stamp.config &&
          reading_.stamp.store > stamp.store) {
        return;
      }
      reading_ = Reading{stamp, std::move(value)};
    }

   private:
    std::mutex mutex_;
    Reading reading_;
  };

  // The reading kept at `now`; else the last one kept, brought up to date
  // by `patch` (which may refuse: null) with the items the calendar store
  // says changed since, and kept at the count those lead to when nothing
  // changed meanwhile; else none (value null).
  template <typename T, typename Patch>
  typename Kept<T>::Reading keptReading(Kept<T>& kept, const Stamp& now, Patch&& patch);

  // The events of a span of days, read at once: the queries inside it are
  // answered from it.
  struct EventWindow {
    Date from;
    Date to;
    std::vector<PavItem> events;
    // The events come by start, then identifier (as the calendar store
    // gives them when it can tell its changes), so that changed ones can be
    // put where a new reading would put them.
    bool patchable = false;
  };
  // The kept window itself when none of its events changed.
  std::shared_ptr<const EventWindow> patchedWindow(const std::shared_ptr<const EventWindow>& kept,
                                                   const CalendarChanges& changes);
  // The events among the changed items that overlap [from, to) as the
  // calendar store answers a range, by start, then identifier.
  std::vector<PavItem> changedEvents(const CalendarChanges& changes, Date from, Date to);
  // The open reminders of the watched lists among the changed items, in
  // identifier order.
  std::vector<PavItem> changedOpenReminders(const CalendarChanges& changes);

  std::shared_ptr<CalendarStore> ek_;
  Calendar calendar_;
  CalendarLists lists_;
  RecordMapping mapping_;

  // The open reminders as kept. When they come in identifier order (as the
  // calendar store gives them when it can tell its changes) a changed one
  // can be put where a new reading would put it, and a reading with a due
  // bound at the same count finds each of its records' items by identifier
  // rather than mapping them again.
  struct OpenReminders {
    std::vector<PavItem> items;
    bool byIdentifier = false;
  };
  // Every open reminder of the watched lists (with a bound, those due
  // before it), read from the calendar store; the items of `kept`, when
  // given, stand for records of the same identifiers.
  std::vector<PavItem> readOpenReminders(std::optional<Date> dueBefore,
                                         const OpenReminders* kept = nullptr);
  // The open reminders kept at `now`, or the last ones brought up to date
  // (see keptReading); none when neither can be had.
  Kept<OpenReminders>::Reading keptOpenReminders(const Stamp& now);
  // The kept reading itself when none of its reminders changed (likewise
  // for the completed ones).
  std::shared_ptr<const OpenReminders> patchedOpenReminders(
      const std::shared_ptr<const OpenReminders>& kept, const CalendarChanges& changes);
  // Every completed reminder of the watched lists, as the calendar store
  // gives them; kept like the open reminders.
  struct CompletedRecords {
    std::vector<ReminderRecord> records;
    bool byIdentifier = false;
  };
  std::shared_ptr<const CompletedRecords> completedRecords();
  std::shared_ptr<const CompletedRecords> patchedCompleted(
      const std::shared_ptr<const CompletedRecords>& kept, const CalendarChanges& changes);

  Kept<OpenReminders> openReminders_;
  Kept<EventWindow> eventWindow_;
  Kept<CompletedRecords> completed_;
};

}  // namespace pavisk
