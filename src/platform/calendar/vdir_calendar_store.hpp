#pragma once

// The calendar store over a folder of iCalendar files in the vdir layout:
//
//   <root>/<account>/<collection>/<name>.ics   one item (VTODO or VEVENT) per file
//   <root>/<account>/<collection>/displayname  the collection's title
//   <root>/<account>/<collection>/color        "#rrggbb" or "#rrggbbaa"
//   <root>/quenbo-calendars.json               account types and titles, each
//                                              collection's entity type, type and
//                                              read-only flag, and the defaults
//
// or, as calendar and sync programs lay out a folder of their own, without
// the accounts: <root>/<collection>/<name>.ics, one account (the root, "."),
// each collection identified by its folder's name, and the settings in
// <root>/.quenbo-calendars.json (vdir_layout.hpp tells the two apart). New
// collections are made in the layout the folder has.
//
// The default calendar for new events is the one the settings name, else
// the one the calendar program's configuration names (khal's
// default_calendar) when it is a writable event calendar of the folder, else
// the first writable event calendar; for new reminders the same with the
// todo program's default list (todoman's default_list) and the first
// writable reminder list. A calendar is writable (allows content
// modifications) when neither the settings nor the calendar program's
// configuration mark it read-only (khal's "readonly = True"; the settings
// make subscription and birthday calendars read-only unless they say
// otherwise) and its folder can be written now (paths::canWriteFolder: a
// folder of mode 0555 is read-only, for root too). Both are looked at each
// time a calendar is read.
//
// The folder is shared with other programs (calendar and todo clients, sync
// tools), so every file in it is untrusted input. Every write goes to a
// temporary file in the same folder that is renamed into place; files that do
// not parse (or nest too deep) are skipped and never touched; lines this
// store does not understand are kept when it edits a file. A move to another
// calendar records itself first, so that one a crash interrupted is finished
// when the store next opens, which also removes the temporary files of
// writers that died. A settings file that cannot be read is never written
// over. A failed operation leaves the folder as it was and throws
// CalendarStoreError with its cause. What expanding repeating events may cost
// in one query is bounded (expansion_limits.hpp).
//
// Queries read an in-memory index. Changes by other programs are noticed
// through inotify: the index is refreshed for the changed files only (by size,
// modification time and inode), and the store-changed observers are told
// after a short quiet period. Our own saves notify the observers too.
//
// With an index file (options.indexFile) the in-memory index outlives the
// run: it is written after the first scan, once the store has seen no change
// for a quiet spell (at the latest a while after the first change it does not
// hold yet, while changes keep coming), on the watcher's thread, and when the
// store closes. It is written atomically but not synced: it is only a hint,
// and one that a crash left stale or unreadable costs reading again the files
// changed since, or the whole folder. Each
// file's part of it is encoded when the file is read, so a write takes the
// store's lock only to collect the parts, and joins and writes them without
// it. The next start loads it beside the folder's listing, keeps the items of
// each file whose size, modification time, inode and device are unchanged and
// reads the others; an index file that cannot be used whole is ignored (and
// logged) and written anew. New and changed files are read on a few threads.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/calendar/expansion_limits.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

// How long the store waits, in seconds, before it writes its index file
// after changes: a quiet spell without changes, and the longest wait after
// the first change the file does not hold while changes keep coming. Each
// write is the whole index (a few MB at 10,000 items): after every change it
// would compete with the next save's own write.
inline constexpr double kIndexFileQuietSpell = 10;
inline constexpr double kIndexFileLongestWait = 120;

struct VdirCalendarStoreOptions {
  std::filesystem::path root;
  // IANA zone for floating times, all-day dates and new timed events. Empty:
  // the host's zone (TZ, else /etc/localtime).
  std::string timeZone;
  // The current instant for LAST-MODIFIED, CREATED and completion dates.
  // Empty: the system clock.
  std::function<Date()> now;
  // Quiet period before the store-changed observers are called, in seconds.
  double notificationDelay = 0.2;
  // Authorisation at start. A request on notDetermined grants full access
  // unless a refusal was set with setAccessRequestAnswer.
  AuthorizationStatus reminderAccess = AuthorizationStatus::notDetermined;
  AuthorizationStatus eventAccess = AuthorizationStatus::notDetermined;
  // On an empty root, make a local account with a "Calendar" event calendar
  // (the default for new events), as a fresh system has.
  bool createDefaultAccount = true;
  // Whether the root is made when it is missing; without, a missing root
  // fails the store's making (the user named a folder that is not there).
  bool createRoot = true;
  // Reads only (a report of what the folder holds): nothing is made,
  // changed or removed, in the folder or beside it. The root is never made,
  // nothing is made in an empty one, what a crash left is left, no index
  // file is read or written, no removed item is kept, and every writing
  // operation is refused (accessDenied). The calendars still say whether
  // they allow changes, as a store that writes would see them.
  bool readsOnly = false;
  // The layout an empty root (or one of empty folders) is taken for: the
  // store's own (false) or a folder of collections (true), as other
  // programs make one. The default account is made in it.
  bool emptyRootHoldsCollections = false;
  // The calendar and todo programs' configuration files whose default
  // calendar and list are used (khal's config, todoman's config.py). Empty:
  // none.
  std::filesystem::path khalConfig;
  std::filesystem::path todomanConfig;
  // Where copies of the items removed whole are kept, so that
  // restoreRemovedItem can put them back (a folder of the application's own,
  // never inside `root`). Empty: none are kept.
  std::filesystem::path removedItemsFolder;
  // What expanding repeating events may cost in one query.
  EventExpansionLimits expansionLimits;
  // The clock (seconds) those limits' times are measured on. Empty: the time
  // the querying thread has run, so that a busy machine does not cut short a
  // query that would finish in time.
  std::function<double()> expansionClock;
  // Where the folder's index is kept between runs (the application's data
  // folder, never inside `root`). Empty: none, every start reads every file.
  std::filesystem::path indexFile;
  // When the index file is written after changes (seconds; see above).
  double indexQuietSpell = kIndexFileQuietSpell;
  double indexLongestWait = kIndexFileLongestWait;
  // For crash tests: hears of each durable step of moving an item to another
  // calendar ("record", "new file", "old file"). Empty: nothing.
  std::function<void(std::string_view)> afterMoveStep;
  // For tests: runs before each write of the index file, on the writing
  // thread and without the store's lock, which writing never holds (the
  // store answers meanwhile). Empty: nothing.
  std::function<void()> beforeIndexWrite;
};

class VdirCalendarStore final : public CalendarStore {
 public:
  // Creates the root when missing (unless told not to) and loads the index.
  // Throws CalendarStoreError (io) when the root is missing or cannot be
  // made, (invalidArgument) when the zone is unknown or when the root is
  // itself one collection (it holds items, a displayname or a color): the
  // store would make its collections inside the user's calendar.
  explicit VdirCalendarStore(VdirCalendarStoreOptions options);
  ~VdirCalendarStore() override;
  VdirCalendarStore(const VdirCalendarStore&) = delete;
  VdirCalendarStore& operator=(const VdirCalendarStore&) = delete;

  // Access control for tests and for the settings: revoke or grant, and the
  // answer the next requests give while the status is notDetermined.
  void setAuthorizationStatus(EntityType type, AuthorizationStatus status);
  void setAccessRequestAnswer(EntityType type, AccessResponse answer);

  // Account management beyond the interface (set-up and tests). A folder of
  // collections takes no other account (invalidArgument).
  CalendarSource addSource(const std::string& title, SourceType type);
  void setCalendarReadOnly(const std::string& calendarIdentifier, bool readOnly);
  void setDefaultCalendar(EntityType type, const std::string& calendarIdentifier);
  // The file that holds an item, for tools and tests.
  std::optional<std::filesystem::path> fileOf(const std::string& identifier) const;

  AuthorizationStatus authorizationStatus(EntityType type) const override;
  AccessResponse requestFullAccess(EntityType type) override;

  std::vector<CalendarSource> sources() const override;
  std::vector<CalendarInfo> calendars(EntityType type) const override;
  std::optional<CalendarInfo> calendar(const std::string& identifier) const override;
  std::optional<CalendarInfo> defaultCalendarForNewReminders() const override;
  std::optional<CalendarInfo> defaultCalendarForNewEvents() const override;
  std::vector<CalendarInfo> emptyCalendars() const override;
  CalendarInfo saveCalendar(const CalendarInfo& calendar) override;

  std::string location() const override;

  std::optional<CalendarItem> calendarItem(const std::string& identifier) const override;
  ReminderRecord saveReminder(const ReminderRecord& reminder) override;
  EventRecord saveEvent(const EventRecord& event, EventSpan span) override;
  void removeReminder(const std::string& identifier) override;
  void removeEvent(const EventRecord& event, EventSpan span) override;
  // The copy kept in options.removedItemsFolder, written back as it was.
  std::optional<CalendarItem> restoreRemovedItem(const std::string& identifier) override;

  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& calendars) const override;
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> completionStart, std::optional<Date> completionEnd,
      const std::optional<std::vector<std::string>>& calendars) const override;
  std::vector<EventRecord> events(
      Date start, Date end,
      const std::optional<std::vector<std::string>>& calendars) const override;
  std::vector<EventRecord> eventsOf(const std::vector<std::string>& identifiers, Date start,
                                    Date end) const override;

  std::uint64_t changeCount() const override;
  // The items each of the last 64 changes touched are kept: our own saves
  // and removals, and the item files other programs changed. Calendar,
  // account and access changes, and the folder read whole, are unknown.
  std::optional<CalendarChanges> changesSince(std::uint64_t changeCount) const override;
  StoreObserverToken addStoreChangedObserver(std::function<void()> handler) override;
  void removeStoreChangedObserver(StoreObserverToken token) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pavisk
