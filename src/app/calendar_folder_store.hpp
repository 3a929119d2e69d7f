#pragma once

// The calendar store over the calendar folder as it is now, whatever became
// of it since the start. Access to reminders and events is the folder's: it
// is granted while the folder can be listed and written
// (paths::canReadFolder, paths::canWriteFolder), looked at on every call, so
// that a folder that goes away or becomes read-only takes it away at once
// (reads answer nothing, writes are refused with accessDenied) and one that
// can be used again gives it back.
//
// The folder is read by a VdirCalendarStore opened on it. That store is
// opened anew, by itself, on the first call that finds
//   - a folder where there was none at the last look (it was missing, or a
//     plain file stood in its place), or another folder in its place;
//   - a folder that can be used, where the store was opened while it could
//     not (it was opened to read only, or not at all);
// and on requestFullAccess (the start, and a retry) when the store could not
// be opened for another cause. The data folder's own folder is made again
// by the first call that finds it missing, as at the first start (the store
// opened on it makes its default calendar); a folder the user named never
// is: while it is missing, or something else stands in its place,
// missingPlace() says so, naming it.
//
// While the data folder's own folder is missing (it could not be made),
// access is notDetermined; otherwise, without a folder that can be used,
// denied.
//
// Each reopening, and each change of access, counts as a change that
// reaches beyond items (changesSince answers nothing across it) and is told
// to the store-changed observers; each time the folder becomes usable
// after the start (made, put back, made writable) counts as an arrival.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/calendar/vdir_calendar_store.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

class CalendarFolderStore final : public CalendarStore {
 public:
  // `options`: how the folder is opened (its root, zone, index file…);
  // options.createRoot says whether the root is the data folder's own,
  // which is made here and by any call that finds it missing (never with
  // options.readsOnly). A first store is opened at once.
  explicit CalendarFolderStore(VdirCalendarStoreOptions options);
  ~CalendarFolderStore() override;
  CalendarFolderStore(const CalendarFolderStore&) = delete;
  CalendarFolderStore& operator=(const CalendarFolderStore&) = delete;

  // Why the folder cannot be used now; absent when it can.
  std::optional<std::string> problem() const;
  // The folder missing, or no folder in its place (and the data folder's
  // own could not be made again): "the calendar folder <folder> does not
  // exist", or "… is not a folder"; absent while a folder is there.
  std::optional<std::string> missingPlace() const override;
  std::uint64_t arrivals() const override;
  // The file that holds an item, when the folder is read now.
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
  std::optional<CalendarChanges> changesSince(std::uint64_t changeCount) const override;
  StoreObserverToken addStoreChangedObserver(std::function<void()> handler) override;
  void removeStoreChangedObserver(StoreObserverToken token) override;

 private:
  // Which folder stands at the root: its device and inode.
  using FolderIdentity = std::pair<dev_t, ino_t>;
  // The store as one call uses it: the folder's store, whether the folder
  // can be used, and where the store's change count stands in ours.
  struct Current {
    std::shared_ptr<CalendarStore> store;
    bool usable = false;
    // The folder is missing and may be made (the data folder's own), but
    // could not be yet: access is not determined.
    bool toBeMade = false;
    // No folder is there.
    bool absent = false;
    std::string problem;
    std::uint64_t countStart = 0;
    std::uint64_t storeCountAtStart = 0;
  };

  // Looks at the folder, opens the store anew when it must, and returns what
  // this call uses. `request`: an access request, which also retries a
  // store that could not be opened.
  Current current(bool request = false) const;
  // A store replaced by another, with the token of this store's observer
  // on it: let go of without the lock, as its observer may be calling in.
  struct Replaced {
    std::shared_ptr<CalendarStore> store;
    std::optional<StoreObserverToken> token;
    void release();
  };
  // Opens the folder's store; on failure a store that refuses everything.
  // Called with `mutex_` held.
  Replaced openLocked(const std::optional<FolderIdentity>& identity, bool usable,
                      bool makeRoot) const;
  // Starts a new span of change counts after what `store` counted so far:
  // nothing before it is told apart.
  void newCountSpanLocked(const CalendarStore& store) const;
  // Current, or throws accessDenied with the reason the folder cannot be used.
  Current writable() const;
  void notifyObservers() const;

  VdirCalendarStoreOptions options_;
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  mutable std::shared_ptr<CalendarStore> store_;
  mutable std::optional<StoreObserverToken> storeToken_;
  mutable std::optional<FolderIdentity> openedOn_;
  mutable bool openedUsable_ = false;
  mutable bool refusing_ = false;
  mutable std::string openProblem_;
  mutable bool usable_ = false;
  mutable std::uint64_t countStart_ = 0;
  mutable std::uint64_t storeCountAtStart_ = 0;
  mutable std::uint64_t arrivals_ = 0;

  mutable std::mutex observerMutex_;
  std::map<StoreObserverToken, std::function<void()>> observers_;
  StoreObserverToken nextToken_ = 1;
};

}  // namespace pavisk
