#pragma once

// The item store over the user's calendar store: reminders, todos and tasks
// are reminders in reminder lists, events are events in calendars.
//
// Access: only full access counts. Reading operations answer empty (absent,
// 0) without it; creating fails with ItemStoreError::accessDenied naming
// "Reminders" or "Calendars".
//
// Notes convention: an item's detail text and its tags travel together in its
// notes, the detail, one blank line, then "#tag" words separated by single
// blanks. notes(detail, tags) is the one writer; PavItem::noteTags() and
// PavItem::detail() read it back.
//
// Threads: the store does not serialise its callers. Its one lock guards the
// configuration only and is held only to copy or replace it, never across a
// call into the calendar store.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/support/calendar.hpp"
#include "core/sync/item_store.hpp"
#include "core/sync/source_config.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

class EventKitStore final : public ItemStore {
 public:
  // One reminder list or event calendar as the settings show it.
  struct Source {
    std::string id;
    std::string title;
    bool isReminders = false;
    bool watchedByDefault = false;
    std::optional<std::string> color;  // "#rrggbb"
    bool operator==(const Source&) const = default;
  };

  struct AccessAnswer {
    bool reminders = false;
    bool events = false;
    bool operator==(const AccessAnswer&) const = default;
  };

  // The titles and colours of the program's own reminder lists; the todo and
  // task lists take their titles from the configuration.
  static constexpr const char* kRemindersTitle = "Reminders";
  static constexpr CalendarColor kRemindersColor{1.0, 0.58, 0.0, 1.0};
  static constexpr CalendarColor kTodosColor{0.0, 0.48, 1.0, 1.0};
  static constexpr CalendarColor kTasksColor{0.69, 0.32, 0.87, 1.0};

  // `calendar` is the user's calendar: dates and due-date components are
  // computed in it. Nothing is asked of the calendar store here.
  EventKitStore(std::shared_ptr<CalendarStore> ek, SourceConfig config,
                Calendar calendar = Calendar::current());

  EventKitStore(const EventKitStore&) = delete;
  EventKitStore& operator=(const EventKitStore&) = delete;

  CalendarStore& ek() const { return *ek_; }
  const Calendar& calendar() const { return calendar_; }

  // --- access, lists and calendars ---------------------------------------

  // Asks for full access to reminders, then (whatever the answer) to events.
  AccessAnswer requestAccess();
  bool remindersAuthorized() const;
  bool eventsAuthorized() const;

  SourceConfig config() const;
  void setConfig(SourceConfig config);

  // The calendar for a new event: the configured one, else the default one;
  // accessDenied("Calendars") when there is none.
  CalendarInfo eventCalendar() const;
  // The list for a new reminder, todo or task (made when it must be).
  CalendarInfo reminderList(ItemKind kind);
  std::string listTitle(ItemKind kind);
  std::vector<CalendarInfo> watchedReminderLists() const;
  std::vector<CalendarInfo> watchedEventCalendars() const;
  // Every reminder list, then every event calendar, in the store's order.
  std::vector<Source> allSources() const;
  // Turns the earlier watched form of the configuration into the present one,
  // once. Only with full access to events and at least one calendar; returns
  // whether the configuration changed.
  bool migrateWatchedConfig();
  // Makes the program's lists that are missing; returns the titles made.
  std::vector<std::string> ensureLists();
  // The reminder list with that title (any letter case), made when missing.
  CalendarInfo list(const std::string& named);
  // Accounts in which a new reminder list may be made, best first.
  std::vector<CalendarSource> reminderSources() const;
  // "#rrggbb" of an sRGB colour (components cut toward zero); absent without one.
  static std::optional<std::string> hex(const std::optional<CalendarColor>& color);

  // --- creating -----------------------------------------------------------

  PavItem create(const ResolvedCapture& capture) override;
  // Year, month and day (plus hour and minute with time) of the instant in
  // the store's calendar; the zone only with time (a date alone floats).
  DueDateComponents components(Date date, bool withTime) const;
  // The detail, a blank line and the tag line; absent when both are empty.
  static std::optional<std::string> notes(const std::optional<std::string>& detail,
                                          const std::vector<std::string>& tags);

  // --- reading ------------------------------------------------------------

  std::optional<PavItem> item(const std::string& id) override;
  std::vector<PavItem> incompleteReminders(std::optional<Date> dueBefore) override;
  std::vector<PavItem> events(Date from, Date to) override;
  std::vector<PavItem> completedReminders(Date since, std::size_t limit) override;
  std::size_t completedCount(Date since);

  // The reminder mapping, with a copy of the configuration.
  PavItem item(const ReminderRecord& reminder, const SourceConfig& config) const;
  // The event mapping.
  PavItem item(const EventRecord& event) const;
  // Absolute dates, and offsets from `relativeTo`, of the alarms without a
  // proximity, earliest first.
  static std::vector<Date> alarmDates(const std::vector<CalendarAlarm>& alarms,
                                      std::optional<Date> relativeTo);

  // --- changing -----------------------------------------------------------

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
  PavItem restore(const PavItem& item) override;

 private:
  // The list or calendar with that identifier; absent for none or an empty one.
  std::optional<CalendarInfo> calendarOf(const std::string& identifier) const;
  // The item with that identifier; a repeating event as its first occurrence.
  std::optional<CalendarItem> calendarItem(const std::string& id) const;
  std::optional<CalendarInfo> findCalendar(const std::optional<std::string>& id) const;
  std::optional<Date> dueDate(const DueDateComponents& components) const;
  ItemKind reminderKind(const ReminderRecord& reminder, const std::string& listTitle,
                        const SourceConfig& config) const;
  // The calendar of `listID` when it exists, accepts changes and holds the
  // entity type; absent otherwise.
  std::optional<CalendarInfo> moveTarget(const std::optional<std::string>& listID,
                                         EntityType type) const;
  PavItem readBack(const ReminderRecord& saved) const;

  std::shared_ptr<CalendarStore> ek_;
  Calendar calendar_;
  mutable std::mutex lock_;
  SourceConfig config_;
};

}  // namespace pavisk
