/*
 * Presents a folder on disk as a calendar store that goes on answering while the folder
 * disappears, comes back, is replaced or changes its permissions. Calls that read or write
 * calendars and items first go through current(), which looks at the folder, reopens the inner
 * store where needed and returns a snapshot to work on. Without a usable folder, reads come back
 * empty and writes throw from writable(). The change counts of successive inner stores are joined
 * into one rising series. mutex_ guards the inner store and its counts, observerMutex_ the
 * handlers, which are called after that lock is released.
 */
#include "app/calendar_folder_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "support/paths.hpp"

namespace pavisk {
namespace {

// The store when the calendar folder cannot be opened: no access, nothing
// to read, every write refused with the reason.
class RefusingCalendarStore final : public CalendarStore {
 public:
  explicit RefusingCalendarStore(std::string reason) : reason_(std::move(reason)) {}
  AuthorizationStatus authorizationStatus(EntityType) const override {
    return AuthorizationStatus::denied;
  }
  AccessResponse requestFullAccess(EntityType) override { return {false, reason_}; }
  // It holds nothing and never changes.
  std::uint64_t changeCount() const override { return 0; }
  std::vector<CalendarSource> sources() const override { return {}; }
  std::vector<CalendarInfo> calendars(EntityType) const override { return {}; }
  std::optional<CalendarInfo> calendar(const std::string&) const override { return {}; }
  std::optional<CalendarInfo> defaultCalendarForNewReminders() const override { return {}; }
  std::optional<CalendarInfo> defaultCalendarForNewEvents() const override { return {}; }
  CalendarInfo saveCalendar(const CalendarInfo&) override { refuse(); }
  std::optional<CalendarItem> calendarItem(const std::string&) const override { return {}; }
  ReminderRecord saveReminder(const ReminderRecord&) override { refuse(); }
  EventRecord saveEvent(const EventRecord&, EventSpan) override { refuse(); }
  void removeReminder(const std::string&) override { refuse(); }
  void removeEvent(const EventRecord&, EventSpan) override { refuse(); }
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date>, const std::optional<std::vector<std::string>>&) const override {
    return {};
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date>, std::optional<Date>,
      const std::optional<std::vector<std::string>>&) const override {
    return {};
  }
  std::vector<EventRecord> events(Date, Date,
                                  const std::optional<std::vector<std::string>>&) const override {
    return {};
  }
  std::vector<EventRecord> eventsOf(const std::vector<std::string>&, Date, Date) const override {
    return {};
  }
  // Zero is the only count this store gives out, so it gets an empty set of changes. Any other
  // count came from elsewhere and gets no answer, which tells the caller to read afresh.
  std::optional<CalendarChanges> changesSince(std::uint64_t count) const override {
    return count == 0 ? std::optional<CalendarChanges>(CalendarChanges{}) : std::nullopt;
  }
  // The handler is dropped, as there will be no change to report.
  StoreObserverToken addStoreChangedObserver(std::function<void()>) override { return 0; }
  void removeStoreChangedObserver(StoreObserverToken) override {}

 private:
  // Being marked as never returning lets the save methods above end in this call without a return
  // value.
  [[noreturn]] void refuse() const {
    throw CalendarStoreError(CalendarStoreErrorCode::accessDenied, reason_);
  }
  std::string reason_;
};

// What stands at the calendar folder's place now.
struct CalendarFolderLook {
  // Absent when no folder is there.
  std::optional<std::pair<dev_t, ino_t>> identity;
  bool missing = false;  // nothing is there
  // True only for a folder that can be both read and written. One that can only be read still gets
  // an identity and is opened, but counts as not usable.
  bool usable = false;
  std::string problem;  // why it cannot be used
};

// Asks the disk afresh at each call and keeps nothing. stat follows symbolic links, so a link to a
// folder is judged by the folder it leads to.
CalendarFolderLook lookAtCalendarFolder(const std::filesystem::path& root) {
  CalendarFolderLook look;
  const std::string folder = "the calendar folder " + root.string();
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    // Only ENOENT marks the place as free. With another error, such as a parent folder that may
    // not be entered, current() must not try to make a folder there.
    look.missing = errno == ENOENT;
    look.problem = folder + " does not exist";
    return look;
  }
  if (!S_ISDIR(st.st_mode)) {
    look.problem = folder + " is not a folder";
    return look;
  }
  // Device and inode name the folder itself, not its path, so another folder moved to the same
  // path is noticed.
  look.identity = std::make_pair(st.st_dev, st.st_ino);
  look.usable = paths::canReadFolder(root) && paths::canWriteFolder(root);
  if (!look.usable)
    look.problem = folder + " cannot be read and written";
  return look;
}

}  // namespace

CalendarFolderStore::CalendarFolderStore(VdirCalendarStoreOptions options)
    : options_(std::move(options)) {
  // Access is this store's own look at the folder: the folder's store grants it.
  options_.reminderAccess = AuthorizationStatus::fullAccess;
  options_.eventAccess = AuthorizationStatus::fullAccess;
  std::lock_guard lock(mutex_);
  if (options_.createRoot && !options_.readsOnly) {
    std::error_code ignored;
    // An error needs no handling here: the look that follows finds no folder and the store starts
    // as unusable.
    std::filesystem::create_directories(options_.root, ignored);
  }
  const CalendarFolderLook look = lookAtCalendarFolder(options_.root);
  // There is no earlier store to release, so the returned value can be dropped. The root was made
  // above if it was to be made, hence the false.
  openLocked(look.identity, look.usable, false);
  // A folder that is usable from the start is not counted in arrivals_, which counts only later
  // ones.
  usable_ = look.usable && !refusing_;
}

CalendarFolderStore::~CalendarFolderStore() {
  // The inner store's handler holds a bare pointer to this object, and a snapshot elsewhere can
  // keep that store alive longer, so the handler has to be taken off.
  if (store_ && storeToken_)
    store_->removeStoreChangedObserver(*storeToken_);
}

// Puts a new inner store in place and hands back the old one with its observer token. The caller
// must hold mutex_ here and call release() on the result after letting the lock go.
CalendarFolderStore::Replaced CalendarFolderStore::openLocked(
    const std::optional<FolderIdentity>& identity, bool usable, bool makeRoot) const {
  VdirCalendarStoreOptions options = options_;
  // A folder that cannot be written is read, not changed: nothing is made
  // in it, nor is what a crash left there cleared away.
  options.readsOnly = options_.readsOnly || !usable;
  // Only an access request sets makeRoot, so an ordinary look never has the inner store make the
  // root.
  options.createRoot = makeRoot && options_.createRoot;
  options.createDefaultAccount = options_.createDefaultAccount && usable;
  std::shared_ptr<CalendarStore> opened;
  std::string problem;
  // When opening fails, a refusing store takes the place, so store_ is never null and callers need
  // no check for it.
  try {
    opened = std::make_shared<VdirCalendarStore>(options);
  } catch (const std::exception& error) {
    problem =
        "the calendar folder " + options_.root.string() + " cannot be used (" + error.what() + ")";
    opened = std::make_shared<RefusingCalendarStore>(problem);
  }
  Replaced previous{std::move(store_), storeToken_};
  // The old store's last count must be added to the series before store_ and storeCountAtStart_
  // are overwritten below.
  if (previous.store)
    newCountSpanLocked(*previous.store);
  store_ = std::move(opened);
  // A new store may start at a count other than zero, so its changes are measured from this base.
  storeCountAtStart_ = store_->changeCount();
  // The problem text is filled only in the catch above, so it doubles as the sign of a failed
  // opening.
  refusing_ = !problem.empty();
  openProblem_ = problem;
  openedOn_ = identity;
  openedUsable_ = usable && !refusing_;
  storeToken_ = store_->addStoreChangedObserver([this] { notifyObservers(); });
  return previous;
}

// Does nothing when no store was replaced. The observer goes first, so that the old store no
// longer reports through this one. Snapshots still in use elsewhere keep the store itself alive
// until they end.
void CalendarFolderStore::Replaced::release() {
  if (store && token)
    store->removeStoreChangedObserver(*token);
  store.reset();  // a store let go of stops its watcher first
}

// Closes the current stretch of counts and starts another, with mutex_ held. With countStart_ 0, a
// base of 5 and an inner count of 8, callers last saw 3; countStart_ becomes 4 and the base 8, so
// they now see 4. The extra 1 moves the count even if the inner store saw no change, and puts
// every count given out before below countStart_, where changesSince() refuses it.
void CalendarFolderStore::newCountSpanLocked(const CalendarStore& store) const {
  const std::uint64_t count = store.changeCount();
  countStart_ += count - storeCountAtStart_ + 1;
  storeCountAtStart_ = count;
}

// Brings the inner store in line with the folder as it is now and returns a snapshot. The snapshot
// shares ownership of the store, so a caller can use it without the lock even if another thread
// replaces the store meanwhile. Only requestFullAccess() passes true for request.
CalendarFolderStore::Current CalendarFolderStore::current(bool request) const {
  CalendarFolderLook look = lookAtCalendarFolder(options_.root);
  Replaced previous;
  bool changed = false;
  Current now;
  {
    std::lock_guard lock(mutex_);
    if (!look.identity) {
      // Gone: whatever comes in its place later is another folder. The
      // data folder's own is made again at once, as at the first start.
      openedOn_.reset();
      if (look.missing && options_.createRoot && !options_.readsOnly) {
        std::error_code ignored;
        std::filesystem::create_directories(options_.root, ignored);
        // The second look replaces the first, so a folder just made is opened in this same call.
        look = lookAtCalendarFolder(options_.root);
      }
    }
    // Reopen for another folder, for one opened without full access that now has it, or when
    // access is requested after a failed opening. A folder that merely loses access keeps its
    // inner store; only usable_ turns false.
    const bool stale = look.identity && (look.identity != openedOn_ ||
                                         (look.usable && !openedUsable_) || (request && refusing_));
    if (stale) {
      previous = openLocked(look.identity, look.usable, request);
      changed = true;
    }
    // Read refusing_ only now, as openLocked() may just have changed it.
    const bool usable = look.usable && !refusing_;
    // An arrival is a usable folder that was either opened anew or not usable at the last look.
    if (usable && (stale || !usable_))
      ++arrivals_;
    if (usable != usable_) {
      usable_ = usable;
      // Calendars appear or vanish as a whole here, so counts given out before must stop being
      // valid. A reopening has already seen to that in openLocked().
      if (!changed)
        newCountSpanLocked(*store_);
      changed = true;
    }
    now.store = store_;
    now.usable = usable_;
    now.absent = !look.identity;
    now.toBeMade = look.missing && options_.createRoot;
    // A folder that looks fine but failed to open is explained by the opening's error; otherwise
    // the look's own reason stands.
    now.problem = refusing_ && look.usable ? openProblem_ : look.problem;
    // Both bases are taken under the same lock as the store they belong to; mixed with another
    // store's, they would give wrong counts.
    now.countStart = countStart_;
    now.storeCountAtStart = storeCountAtStart_;
  }
  previous.release();  // not under the lock: a handler of its may be calling this store
  // Called after the lock is released, because a handler may well query this store, and current()
  // takes mutex_ again.
  if (changed)
    notifyObservers();
  return now;
}

// The gate for every change: it throws with the reason before the inner store is touched, where
// the reads would quietly return nothing.
CalendarFolderStore::Current CalendarFolderStore::writable() const {
  Current now = current();
  if (!now.usable) {
    throw CalendarStoreError(CalendarStoreErrorCode::accessDenied,
                             "No access to the calendar folder: " + now.problem + ".");
  }
  return now;
}

// The handlers are copied and then called without the lock, so a handler may add or remove
// observers. One removed while a round is under way can therefore still be called in that round.
void CalendarFolderStore::notifyObservers() const {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(observerMutex_);
    for (const auto& [token, handler] : observers_)
      handlers.push_back(handler);
  }
  for (const auto& handler : handlers)
    handler();
}

std::optional<std::string> CalendarFolderStore::problem() const {
  Current now = current();
  if (now.usable)
    return std::nullopt;
  return now.problem;
}

// Answers only when no folder stands at the path, which includes a plain file in its place. A
// folder that is there but cannot be used gives nothing here and is told of by problem().
std::optional<std::string> CalendarFolderStore::missingPlace() const {
  Current now = current();
  if (now.usable || !now.absent)
    return std::nullopt;
  return now.problem;
}

std::uint64_t CalendarFolderStore::arrivals() const {
  // Called for its effect: a folder that has just come back is counted before the number is read.
  // It has released mutex_ by the time it returns, so the lock below can be taken.
  current();
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::optional<std::filesystem::path> CalendarFolderStore::fileOf(
    const std::string& identifier) const {
  Current now = current();
  // The cast gives null for the refusing store, which has no files.
  auto* folder = dynamic_cast<VdirCalendarStore*>(now.store.get());
  if (!now.usable || folder == nullptr)
    return std::nullopt;
  return folder->fileOf(identifier);
}

// ---- access -----------------------------------------------------------------

AuthorizationStatus CalendarFolderStore::authorizationStatus(EntityType) const {
  // current() has already tried to make a missing folder, so notDetermined is left for one that
  // could not be made or, with readsOnly set, was not tried.
  const Current now = current();
  if (now.usable)
    return AuthorizationStatus::fullAccess;
  // The data folder's own, not made yet: a request makes it.
  return now.toBeMade ? AuthorizationStatus::notDetermined : AuthorizationStatus::denied;
}

AccessResponse CalendarFolderStore::requestFullAccess(EntityType) {
  // The true also retries an opening that failed before, even where the folder does not look
  // usable.
  Current now = current(true);
  if (now.usable)
    return {true, std::nullopt};
  return {false, now.problem};
}

// ---- calendars --------------------------------------------------------------

std::vector<CalendarSource> CalendarFolderStore::sources() const {
  // An unusable folder reads as empty even if the inner store is still open on it; the other reads
  // below follow the same rule.
  Current now = current();
  return now.usable ? now.store->sources() : std::vector<CalendarSource>{};
}

std::vector<CalendarInfo> CalendarFolderStore::calendars(EntityType type) const {
  Current now = current();
  return now.usable ? now.store->calendars(type) : std::vector<CalendarInfo>{};
}

std::optional<CalendarInfo> CalendarFolderStore::calendar(const std::string& identifier) const {
  Current now = current();
  return now.usable ? now.store->calendar(identifier) : std::nullopt;
}

std::optional<CalendarInfo> CalendarFolderStore::defaultCalendarForNewReminders() const {
  Current now = current();
  return now.usable ? now.store->defaultCalendarForNewReminders() : std::nullopt;
}

std::optional<CalendarInfo> CalendarFolderStore::defaultCalendarForNewEvents() const {
  Current now = current();
  return now.usable ? now.store->defaultCalendarForNewEvents() : std::nullopt;
}

std::vector<CalendarInfo> CalendarFolderStore::emptyCalendars() const {
  Current now = current();
  return now.usable ? now.store->emptyCalendars() : std::vector<CalendarInfo>{};
}

CalendarInfo CalendarFolderStore::saveCalendar(const CalendarInfo& calendar) {
  // The temporary snapshot lives until the end of the statement, so the store cannot go away
  // during the call. The other writes rely on this too.
  return writable().store->saveCalendar(calendar);
}

// Takes no look at the folder, so the path is given even when nothing is there.
std::string CalendarFolderStore::location() const {
  return options_.root.string();
}

// ---- items ------------------------------------------------------------------

std::optional<CalendarItem> CalendarFolderStore::calendarItem(const std::string& identifier) const {
  Current now = current();
  return now.usable ? now.store->calendarItem(identifier) : std::nullopt;
}

ReminderRecord CalendarFolderStore::saveReminder(const ReminderRecord& reminder) {
  return writable().store->saveReminder(reminder);
}

EventRecord CalendarFolderStore::saveEvent(const EventRecord& event, EventSpan span) {
  return writable().store->saveEvent(event, span);
}

void CalendarFolderStore::removeReminder(const std::string& identifier) {
  writable().store->removeReminder(identifier);
}

void CalendarFolderStore::removeEvent(const EventRecord& event, EventSpan span) {
  writable().store->removeEvent(event, span);
}

std::optional<CalendarItem> CalendarFolderStore::restoreRemovedItem(const std::string& identifier) {
  return writable().store->restoreRemovedItem(identifier);
}

// ---- queries ----------------------------------------------------------------

std::vector<ReminderRecord> CalendarFolderStore::incompleteReminders(
    std::optional<Date> dueEnd, const std::optional<std::vector<std::string>>& calendars) const {
  Current now = current();
  return now.usable ? now.store->incompleteReminders(dueEnd, calendars)
                    : std::vector<ReminderRecord>{};
}

std::vector<ReminderRecord> CalendarFolderStore::completedReminders(
    std::optional<Date> completionStart, std::optional<Date> completionEnd,
    const std::optional<std::vector<std::string>>& calendars) const {
  Current now = current();
  return now.usable ? now.store->completedReminders(completionStart, completionEnd, calendars)
                    : std::vector<ReminderRecord>{};
}

std::vector<EventRecord> CalendarFolderStore::events(
    Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const {
  Current now = current();
  return now.usable ? now.store->events(start, end, calendars) : std::vector<EventRecord>{};
}

std::vector<EventRecord> CalendarFolderStore::eventsOf(const std::vector<std::string>& identifiers,
                                                       Date start, Date end) const {
  Current now = current();
  return now.usable ? now.store->eventsOf(identifiers, start, end) : std::vector<EventRecord>{};
}

// ---- changes ----------------------------------------------------------------

std::uint64_t CalendarFolderStore::changeCount() const {
  Current now = current();
  // The inner count is moved into the joined series: with countStart 4, a base of 8 and an inner
  // count of 10, the result is 6.
  return now.countStart + (now.store->changeCount() - now.storeCountAtStart);
}

std::optional<CalendarChanges> CalendarFolderStore::changesSince(std::uint64_t count) const {
  Current now = current();
  // A count from an earlier stretch belongs to another store or another state of access, so no
  // list of changes can bridge it and the caller has to read everything again.
  if (count < now.countStart)
    return std::nullopt;
  // The caller's count is turned into the inner store's numbering: with countStart 4 and a base of
  // 8, a count of 5 asks for the changes since 9.
  std::optional<CalendarChanges> changes =
      now.store->changesSince(count - now.countStart + now.storeCountAtStart);
  // The new count goes back into the joined series, so that the caller can pass it in next time:
  // an inner 10 becomes 6.
  if (changes)
    changes->changeCount = changes->changeCount - now.storeCountAtStart + now.countStart;
  return changes;
}

// Handlers are kept here and not in the inner store, so they stay registered when that store is
// replaced.
StoreObserverToken CalendarFolderStore::addStoreChangedObserver(std::function<void()> handler) {
  std::lock_guard lock(observerMutex_);
  const StoreObserverToken token = nextToken_++;
  observers_.emplace(token, std::move(handler));
  return token;
}

void CalendarFolderStore::removeStoreChangedObserver(StoreObserverToken token) {
  std::lock_guard lock(observerMutex_);
  // An unknown token, or one already removed, has no effect.
  observers_.erase(token);
}

}  // namespace pavisk
