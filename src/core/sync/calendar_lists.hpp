#pragma once

// The item store's view of the user's reminder lists and event calendars:
// access, the configuration of which lists and calendars the program uses and
// watches, where new items go, and the program's own lists.
//
// Access: only full access counts. Making a list fails with
// ItemStoreError::accessDenied naming "Reminders" without it.
//
// Threads: callers are not serialised. One lock guards the configuration
// only and is held only to copy or replace it, never across a call into the
// calendar store; another lets one caller at a time look for a list and make
// it when missing.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/item_kind.hpp"
#include "model/item_store_error.hpp"
#include "core/sync/source_config.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

class CalendarLists {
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

  // `ek` must outlive the lists.
  CalendarLists(CalendarStore& ek, SourceConfig config);

  CalendarLists(const CalendarLists&) = delete;
  CalendarLists& operator=(const CalendarLists&) = delete;

  // Asks for full access to reminders, then (whatever the answer) to events.
  // A failed request counts as refused and is logged.
  AccessAnswer requestAccess();
  bool remindersAuthorized() const;
  bool eventsAuthorized() const;
  // The failure for want of access to `what` ("Reminders" or "Calendars"):
  // accessDenied, or placeMissing naming the place the store misses.
  ItemStoreError accessDenied(const std::string& what) const;

  SourceConfig config() const;
  void setConfig(SourceConfig config);
  // How many times the configuration has been replaced or migrated; grows
  // with every change to it.
  std::uint64_t configChanges() const;

  // The calendar for a new event: the configured one, else the default one;
  // when there is none, unsupported with noEventCalendarText.
  CalendarInfo eventCalendar() const;
  // "No calendar in <location> can take new events. …": no calendar for a
  // new event, where the calendars are kept (CalendarStore::location()).
  static std::string noEventCalendarText(const std::string& location);
  // The list for a new reminder, todo or task (made when it must be). A
  // reminder goes to the list the configuration names when it takes
  // changes, else to the default list, else to the first list that takes
  // changes, else to "Reminders" (made when missing); never to the todo or
  // the task list on the way, where it would read back as a todo or a task.
  CalendarInfo reminderList(ItemKind kind);
  // The default list for new reminders, as the program takes it: the
  // store's default list unless it is the todo or the task list, else the
  // first list that takes changes and is neither; absent when there is none
  // (a new reminder then goes to "Reminders", made when missing).
  std::optional<CalendarInfo> defaultReminderList() const;
  std::string listTitle(ItemKind kind);
  std::vector<CalendarInfo> watchedReminderLists() const;
  std::vector<CalendarInfo> watchedEventCalendars() const;
  // Every reminder list, then every event calendar, in the store's order.
  std::vector<Source> allSources() const;
  // Turns the earlier watched form of the configuration into the present one,
  // once. Only with full access to events and at least one calendar; returns
  // whether the configuration changed.
  bool migrateWatchedConfig();
  // Makes the program's lists that are missing; returns the titles made
  // ("Reminders" only where there is no defaultReminderList()). An empty
  // calendar with a list's title is taken as that list (list()), not made
  // anew nor counted. A list that cannot be made, or coloured, is logged and
  // skipped.
  std::vector<std::string> ensureLists();
  // The reminder list with that title (any letter case); else an empty
  // calendar with that title (emptyCalendars()), which becomes the list;
  // else one made (one caller at a time looks and makes; the program's own
  // lists with their colours).
  CalendarInfo list(const std::string& named);
  // Accounts in which a new reminder list may be made, best first.
  std::vector<CalendarSource> reminderSources() const;
  // "#rrggbb" of an sRGB colour (components cut toward zero); absent without one.
  static std::optional<std::string> hex(const std::optional<CalendarColor>& color);

  // The list or calendar with that identifier; absent for none or an empty one.
  std::optional<CalendarInfo> calendarOf(const std::string& identifier) const;
  // The list or calendar with that identifier; absent when there is none.
  std::optional<CalendarInfo> findCalendar(const std::optional<std::string>& id) const;

 private:
  CalendarStore& ek_;
  mutable std::mutex lock_;
  // list(), with `made` set when the list was made now.
  CalendarInfo findOrMakeList(const std::string& named, bool& made);

  // Held by list() while it looks for a list and makes it.
  std::mutex making_;
  SourceConfig config_;
  std::uint64_t configChanges_ = 0;
};

}  // namespace pavisk
