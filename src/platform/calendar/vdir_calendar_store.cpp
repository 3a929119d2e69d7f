#include "platform/calendar/vdir_calendar_store.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "support/cloexec_files.hpp"
#include "support/core_log.hpp"
#include "support/paths.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/calendar_access.hpp"
#include "platform/calendar/calendar_settings.hpp"
#include "platform/calendar/client_configs.hpp"
#include "platform/calendar/event_query.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_change_log.hpp"
#include "platform/calendar/item_components.hpp"
#include "platform/calendar/item_editor.hpp"
#include "platform/calendar/item_files.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/removed_items.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "platform/calendar/vdir_watcher.hpp"

// The store puts its parts together and runs every operation under one lock:
//   calendar_access    reading and writing allowed, per entity type
//   calendar_settings  the settings file and the displayname/color files
//   vdir_index         accounts, collections and items read from the folder
//   vdir_watcher       inotify, the quiet period, the store-changed observers and
//                      the deferred write of the index file
//   item_editor        item saves and removals in their files
//   removed_items      copies of the items removed whole, to put them back
//   client_configs     the default calendar and list other programs name

namespace pavisk {
namespace fs = std::filesystem;
using calendar_detail::CalendarAccess;
using calendar_detail::CalendarSettings;
using calendar_detail::collectionOf;
using calendar_detail::ExpansionBudget;
using calendar_detail::inCalendars;
using calendar_detail::IndexedItem;
using calendar_detail::ItemEditor;
using calendar_detail::ParsedItem;
using calendar_detail::VdirIndex;
using calendar_detail::VdirWatcher;
using calendar_detail::WriteContext;

namespace {

[[noreturn]] void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
}

[[noreturn]] void failNoCalendar(const std::string& id) {
  fail(CalendarStoreErrorCode::notFound, "There is no calendar with identifier " + id + ".");
}

std::string hostZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string z = tz[0] == ':' ? tz + 1 : tz;
    if (z.rfind("/usr/share/zoneinfo/", 0) == 0) {
      z = z.substr(20);
    }
    return z;
  }
  std::error_code ec;
  fs::path link = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = link.string();
    size_t at = s.find("zoneinfo/");
    if (at != std::string::npos) {
      return s.substr(at + 9);
    }
  }
  InputFile in("/etc/timezone");
  std::string zone;
  if (in && std::getline(in, zone) && !zone.empty()) {
    return zone;
  }
  return "UTC";
}

// Runs a writing operation; a failure that is not already the store's error
// (the file system's, above all) becomes one, with its cause.
template <typename F>
auto guarded(const std::string& operation, F&& run) -> decltype(run()) {
  try {
    return run();
  } catch (const CalendarStoreError&) {
    throw;
  } catch (const std::exception& e) {
    throw CalendarStoreError(CalendarStoreErrorCode::io, operation + ": " + e.what());
  }
}

// Removes a folder the store made for an operation that then failed.
void removeMadeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) {
    CoreLog::record("Removing " + folder.string(), calendar_detail::calendarStoreLog(),
                    ec.message());
  }
}

// The folder name of a new collection: its title in lower-case ASCII letters
// and digits with dashes between words (as other programs show a folder's
// name where it has no displayname), else random.
std::string collectionFolderName(const std::string& title) {
  constexpr size_t kLongestCollectionFolderName = 40;
  std::string name;
  for (unsigned char c : title) {
    if (std::isalnum(c) != 0 && c < 0x80) {
      name += static_cast<char>(std::tolower(c));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
    if (name.size() >= kLongestCollectionFolderName) {
      break;
    }
  }
  while (!name.empty() && name.back() == '-') {
    name.pop_back();
  }
  return name.empty() ? calendar_detail::randomHex(16) : name;
}

// Makes one new folder (its parent exists); throws io naming the cause.
void makeFolder(const fs::path& folder, const std::string& what) {
  std::error_code ec;
  if (!fs::create_directory(folder, ec) || ec) {
    fail(CalendarStoreErrorCode::io, "Could not create the " + what + " " + folder.string() + ": " +
                                         (ec ? ec.message() : "it exists") + ".");
  }
}

std::function<double()> expansionClockOr(std::function<double()> clock) {
  if (clock) {
    return clock;
  }
  return [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
}

}  // namespace

class VdirCalendarStore::Impl {
 public:
  explicit Impl(VdirCalendarStoreOptions o);

  VdirCalendarStoreOptions options;
  std::function<double()> expansionClock;
  std::string zoneName;
  const ics::Zone* floatingZone;
  mutable std::mutex mutex;
  CalendarAccess access;
  CalendarSettings settings;
  VdirIndex index;
  mutable calendar_detail::EventQuery eventQuery;
  ItemEditor editor;
  calendar_detail::RemovedItems removed;
  // Guarded by mutex (read again when the files change).
  mutable calendar_detail::ClientConfigFile khalConfig;
  mutable calendar_detail::ClientConfigFile todomanConfig;
  // The index file: the version of the index last taken for it (under
  // `mutex`), and the one last written (under `indexFileMutex`, held while
  // writing so that writes never overlap). The records are encoded as files
  // are read; what is done with the store's lock held is only collecting
  // them, and joining and writing them is done without it.
  std::optional<uint64_t> indexEncoded;
  std::mutex indexFileMutex;
  std::optional<uint64_t> indexWritten;
  std::thread firstIndexWrite;
  // Changes applied so far: our own (counted when an operation that may
  // change something ends, whether or not it did) and those read from the
  // folder (counted whenever a refresh found anything to look at). Guarded
  // by mutex.
  std::uint64_t appliedChanges = 0;
  // Which items each of the last changes touched (guarded by mutex).
  calendar_detail::ItemChangeLog changeLog;
  // The open reminders with a due instant, by it (then by identifier), for
  // the index version and the count of changes they were arranged at
  // (guarded by mutex): a query with a due bound looks only at those due
  // before it. After changes that touched known items only those move.
  struct OpenByDue {
    Date due;
    std::string id;
    const IndexedItem* item = nullptr;  // valid while `id` is not touched
  };
  std::vector<OpenByDue> openByDue;
  // Where a reading arranged over the index stands: the index version and
  // the count of changes it was arranged at (guarded by mutex).
  struct ArrangedAt {
    std::optional<uint64_t> version;
    std::uint64_t changes = 0;
  };
  ArrangedAt openByDueAt;
  ArrangedAt eventsAt;  // eventQuery's
  // Last: its thread uses the others.
  VdirWatcher watcher;

  // Counts one change, with the items the index saw touched since the last
  // one; `itemsOnly` false when the change may reach beyond its items
  // (calendars, accounts, access, the folder read whole).
  void countChangeLocked(bool itemsOnly) {
    std::optional<std::set<std::string>> touched = index.takeTouchedItems();
    ++appliedChanges;
    changeLog.record(appliedChanges, itemsOnly ? std::move(touched) : std::nullopt);
  }

  // Counts one change when the operation it guards ends, under the store's
  // lock; as one that may reach beyond its items when it ends in a failure
  // or when told so.
  class CountChange {
   public:
    explicit CountChange(Impl& store, bool itemsOnly = false)
        : store_(store), itemsOnly_(itemsOnly), exceptions_(std::uncaught_exceptions()) {}
    ~CountChange() {
      store_.countChangeLocked(itemsOnly_ && std::uncaught_exceptions() == exceptions_);
    }
    CountChange(const CountChange&) = delete;
    CountChange& operator=(const CountChange&) = delete;
    void reachesBeyondItems() { itemsOnly_ = false; }

   private:
    Impl& store_;
    bool itemsOnly_;
    int exceptions_;
  };

  Date now() const {
    if (options.now) {
      return options.now();
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromSecondsSince1970(std::floor(std::chrono::duration<double>(since).count()));
  }

  WriteContext context() const {
    return WriteContext{floatingZone, zoneName, now(), expansionClock};
  }

  ExpansionBudget newBudget() const {
    return ExpansionBudget(options.expansionLimits, expansionClock);
  }

  // ---- the index file --------------------------------------------------

  struct IndexSnapshot {
    uint64_t version = 0;
    std::vector<calendar_detail::IndexFileRecord> records;
  };

  calendar_detail::IndexFileKey indexKey() const {
    return {fs::absolute(options.root).lexically_normal().string(), zoneName};
  }

  // The index as the index file holds it; absent when it cannot be used, or
  // when there is none yet (a first start, or a first start since the file
  // was removed: an info line). One that cannot be used is an expected and
  // handled case (the index of the folder used before, of another version,
  // or cut short by a crash: a notice); one that cannot be read at all is a
  // warning. Either reason holds no user data and is shown as it is.
  // Touches nothing of the store but the index file's folder: it runs
  // beside the folder's listing.
  std::optional<VdirIndex> loadIndexFile() const {
    removeIndexFileLeftovers();
    std::error_code error;
    std::optional<std::string> bytes =
        calendar_detail::readFileUpTo(options.indexFile, size_t{1} << 30, error);
    if (!bytes && error == std::errc::no_such_file_or_directory) {
      calendar_detail::calendarStoreLog().info("The calendar index " + options.indexFile.string() +
                                               " is not there yet; the folder is read whole");
      return std::nullopt;
    }
    const std::string reading = "Reading the calendar index " + options.indexFile.string();
    if (!bytes) {
      calendar_detail::calendarStoreLog().warning(reading + " failed: " + error.message() +
                                                  "; the folder is read whole");
      return std::nullopt;
    }
    std::string problem;
    VdirIndex loaded(options.root, floatingZone);
    if (loaded.load(std::make_shared<const std::string>(std::move(*bytes)), indexKey(), problem)) {
      return loaded;
    }
    calendar_detail::calendarStoreLog().notice(reading + ": not used, " + problem +
                                               "; the folder is read whole");
    return std::nullopt;
  }

  // The first reading of the folder: the index file is read and loaded into
  // an index of its own on a thread while the folders are listed; the index
  // takes it over before any item file is looked at, and reads only the
  // files that changed since. True when the index file held exactly what the
  // folder holds.
  bool openLocked(std::future<std::optional<VdirIndex>> loading) {
    bool loaded = false;
    settings.load();
    index.scan(settings, [this](const std::string& rel) { watcher.watch(rel); },
               [&] {
                 if (!loading.valid()) {
                   return;
                 }
                 if (std::optional<VdirIndex> files = loading.get()) {
                   index.adopt(std::move(*files));
                   loaded = true;
                 }
               });
    if (loading.valid()) {
      loading.wait();  // the listing failed: the loader ends before the store goes
    }
    followLayoutLocked();
    return loaded && index.keepableChanges() == 0;
  }

  // Temporary files of index writes that a crash interrupted.
  void removeIndexFileLeftovers() const {
    std::string prefix = "." + options.indexFile.filename().string() + ".tmp-";
    std::error_code ec;
    for (fs::directory_iterator it(options.indexFile.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      std::error_code ignored;
      if (calendar_detail::isLeftover(it->path(), prefix)) {
        fs::remove(it->path(), ignored);
      }
    }
  }

  // The index's records for the index file, when it changed since they were
  // last taken.
  std::optional<IndexSnapshot> indexSnapshotLocked() {
    if (options.indexFile.empty() || indexEncoded == index.version()) {
      return std::nullopt;
    }
    indexEncoded = index.version();
    return IndexSnapshot{index.version(), index.records()};
  }

  // Writes a snapshot unless a later one was written already. Runs without
  // the store's lock.
  void writeIndexFile(const IndexSnapshot& snapshot) {
    std::lock_guard lock(indexFileMutex);
    if (indexWritten && *indexWritten >= snapshot.version) {
      return;
    }
    if (options.beforeIndexWrite) {
      options.beforeIndexWrite();
    }
    try {
      // Not synced: the file is a hint, and a partial one is refused whole.
      calendar_detail::writeFileAtomically(
          options.indexFile, calendar_detail::indexFileBytes(indexKey(), snapshot.records), 0600,
          calendar_detail::WriteSync::none);
      indexWritten = snapshot.version;
    } catch (const std::exception& e) {
      CoreLog::record("Writing the calendar index " + options.indexFile.string(),
                      calendar_detail::calendarStoreLog(), e);
    }
  }

  // After a quiet spell (or the longest wait) and on closing: the index
  // file catches up.
  void saveIndexFile() {
    std::optional<IndexSnapshot> snapshot;
    {
      std::lock_guard lock(mutex);
      snapshot = indexSnapshotLocked();
    }
    if (snapshot) {
      writeIndexFile(*snapshot);
    }
  }

  // ---- queries ---------------------------------------------------------

  static bool isOpenWithDue(const IndexedItem& item) {
    return item.data.isReminder() && !item.data.reminder().completed &&
           item.data.dueInstant.has_value();
  }

  static bool dueFirst(const OpenByDue& a, const OpenByDue& b) {
    return a.due < b.due || (!(b.due < a.due) && a.id < b.id);
  }

  // Whether the index changed since a reading was arranged at `at`; then
  // `touched` is what the changes since touched, when every change of the
  // index since is counted and the log still tells them item by item, and
  // `at` moves to now.
  bool changedSinceLocked(ArrangedAt& at, std::optional<std::set<std::string>>& touched) {
    if (at.version == index.version()) {
      return false;
    }
    touched.reset();
    if (at.version && !index.touchesUntaken()) {
      touched = changeLog.touchedSince(at.changes, appliedChanges);
    }
    at.version = index.version();
    at.changes = appliedChanges;
    return true;
  }

  void arrangeEventsLocked() {
    std::optional<std::set<std::string>> touched;
    if (changedSinceLocked(eventsAt, touched)) {
      eventQuery.arrange(touched);
    }
  }

  void arrangeOpenByDueLocked() {
    std::optional<std::set<std::string>> touched;
    if (!changedSinceLocked(openByDueAt, touched)) {
      return;
    }
    if (!touched) {
      openByDue.clear();
      for (const auto& [id, item] : index.items()) {
        if (isOpenWithDue(item)) {
          openByDue.push_back(OpenByDue{*item.data.dueInstant, id, &item});
        }
      }
      std::sort(openByDue.begin(), openByDue.end(), dueFirst);
      return;
    }
    // A touched item's entry may point to an item that is gone: it is found
    // by its identifier alone.
    std::erase_if(openByDue, [&](const OpenByDue& entry) { return touched->contains(entry.id); });
    for (const std::string& id : *touched) {
      const IndexedItem* item = index.item(id);
      if (item != nullptr && isOpenWithDue(*item)) {
        OpenByDue entry{*item->data.dueInstant, id, item};
        auto at = std::upper_bound(openByDue.begin(), openByDue.end(), entry, dueFirst);
        openByDue.insert(at, std::move(entry));
      }
    }
  }

  // The open reminders due before `dueEnd`, in identifier order.
  std::vector<ReminderRecord> openRemindersDueBeforeLocked(
      Date dueEnd, const std::optional<std::vector<std::string>>& calendars) {
    arrangeOpenByDueLocked();
    const auto end = std::lower_bound(
        openByDue.begin(), openByDue.end(), dueEnd,
        [](const OpenByDue& entry, Date bound) { return entry.due < bound; });
    std::vector<const ReminderRecord*> due;
    for (auto it = openByDue.begin(); it != end; ++it) {
      const ReminderRecord& r = it->item->data.reminder();
      if (inCalendars(calendars, r.calendarIdentifier)) {
        due.push_back(&r);
      }
    }
    std::sort(due.begin(), due.end(), [](const ReminderRecord* a, const ReminderRecord* b) {
      return a->identifier < b->identifier;
    });
    std::vector<ReminderRecord> out;
    out.reserve(due.size());
    for (const ReminderRecord* r : due) {
      out.push_back(*r);
    }
    return out;
  }

  // ---- the folder ------------------------------------------------------

  // Reads the settings and the whole folder again. True when the index changed.
  bool rescanLocked() {
    settings.load();
    bool changed = index.scan(settings, [this](const std::string& rel) { watcher.watch(rel); });
    followLayoutLocked();
    return changed;
  }

  // What depends on the layout the last scan found: where the watcher looks
  // for items, and the name a new settings file gets.
  void followLayoutLocked() {
    const calendar_detail::TreeLayout layout = index.layout();
    watcher.setCollectionDepth(calendar_detail::collectionDepth(layout));
    settings.hideNewFile(layout == calendar_detail::TreeLayout::collections);
  }

  bool holdsCollections() const {
    return index.layout() == calendar_detail::TreeLayout::collections;
  }

  // Applies what changed on disk. True when the index changed.
  bool refreshLocked() {
    calendar_detail::FolderChanges changes = watcher.collectChanges();
    const bool wholesale = !watcher.watching() || changes.rescan;
    if (!wholesale && !changes.collectionFiles && changes.files.empty()) {
      return false;
    }
    CountChange counted(*this, !wholesale && !changes.collectionFiles);
    if (wholesale) {
      return rescanLocked();
    }
    bool changed = false;
    if (changes.collectionFiles) {
      changed = index.reloadCollections(settings);
    }
    return index.refreshFiles(changes.files) || changed;
  }

  // A refresh from a reader: index changes found here are other programs'
  // changes, reported through the watcher.
  void refreshForReadLocked() const {
    auto* self = const_cast<Impl*>(this);
    if (self->refreshLocked()) {
      self->watcher.signalChange();
    }
  }

  // Whether the folder has nowhere to put items yet: no account (or, in a
  // folder of collections, no collection).
  bool emptyLocked() const {
    return holdsCollections() ? index.collections().empty() : index.accounts().empty();
  }

  // In an empty folder of collections: a "Calendar" event calendar, the
  // default for new events. Nothing of it stays when a step fails.
  void createDefaultCalendarLocked() {
    settings.requireWritable();
    makeFolder(options.root / "calendar", "calendar folder");
    try {
      guarded("Could not create the default calendar", [&] {
        settings.writeTitleAndColor("calendar", "Calendar", std::nullopt);
        settings.addCollection("calendar", EntityType::event);
        settings.setDefaultCalendar(EntityType::event, "calendar");
        settings.save();
      });
    } catch (const CalendarStoreError&) {
      removeMadeFolder(options.root / "calendar");
      settings.load();
      throw;
    }
    rescanLocked();
  }

  // On an empty root: a local account with a "Calendar" event calendar, the
  // default for new events. Nothing of it stays when a step fails.
  void createDefaultAccountLocked() {
    if (holdsCollections()) {
      createDefaultCalendarLocked();
      return;
    }
    settings.requireWritable();
    fs::path account = options.root / "local";
    std::error_code ec;
    bool madeAccount = !fs::exists(account, ec);
    if (madeAccount) {
      makeFolder(account, "account folder");
    }
    try {
      makeFolder(account / "calendar", "calendar folder");
    } catch (const CalendarStoreError&) {
      if (madeAccount) {
        removeMadeFolder(account);
      }
      throw;
    }
    try {
      guarded("Could not create the default calendar", [&] {
        settings.writeTitleAndColor("local/calendar", "Calendar", std::nullopt);
        settings.setAccount("local", SourceType::local, "On This Computer");
        settings.addCollection("local/calendar", EntityType::event);
        settings.setDefaultCalendar(EntityType::event, "local/calendar");
        settings.save();
      });
    } catch (const CalendarStoreError&) {
      removeMadeFolder(madeAccount ? account : account / "calendar");
      settings.load();
      throw;
    }
    rescanLocked();
  }

  // Changes the settings with `change` and saves them; on failure the
  // settings are read back from the file, which is as it was.
  template <typename F>
  void changeSettingsLocked(F&& change) {
    settings.requireWritable();
    try {
      change();
      settings.save();
    } catch (...) {
      settings.load();
      throw;
    }
  }

  // ---- calendars -------------------------------------------------------

  // A collection as the index has it, but that it allows changes only when
  // its folder can be written and the calendar program's configuration
  // does not mark it read-only: both are looked at now, each time.
  std::optional<CalendarInfo> calendarInfoLocked(const std::string& id) const {
    std::optional<CalendarInfo> info = index.calendarInfo(id);
    if (info && info->allowsContentModifications) {
      info->allowsContentModifications =
          !khalMarksReadOnlyLocked(id) && paths::canWriteFolder(options.root / id);
    }
    return info;
  }

  bool khalMarksReadOnlyLocked(const std::string& id) const {
    const fs::path folder = options.root / id;
    const std::vector<calendar_detail::ClientFolder>& marked = khalConfig.current().readOnly;
    return std::any_of(marked.begin(), marked.end(),
                       [&](const calendar_detail::ClientFolder& f) { return f.names(folder); });
  }

  // Throws readOnly when the calendar allows no changes, saying what could
  // not be done: naming the calendar when the settings or the calendar
  // program's configuration mark it read-only, else its folder and what
  // stands in the way, in the system's words (as a write there would have
  // failed).
  void failIfReadOnlyLocked(const std::optional<CalendarInfo>& info, RefusedWrite refused) const {
    if (!info || info->allowsContentModifications) {
      return;
    }
    WriteRefusal why;
    const std::optional<CalendarInfo> marked = index.calendarInfo(info->identifier);
    if (marked && marked->allowsContentModifications &&
        !khalMarksReadOnlyLocked(info->identifier)) {
      const fs::path folder = options.root / info->identifier;
      // A folder whose mode refuses writes that this process could make
      // anyway (root) is refused as for its owner.
      const int cause = ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno : EACCES;
      why.folder = folder.string();
      why.cause = std::generic_category().message(cause);
    } else {
      why.title = info->title;
    }
    throw CalendarStoreError(why, refused);
  }

  // The default calendar the settings name, when it takes items of type `t`.
  std::optional<std::string> settingsDefaultLocked(EntityType t) const {
    if (std::optional<std::string> id = settings.defaultCalendar(t)) {
      std::optional<CalendarInfo> info = calendarInfoLocked(*id);
      if (info && info->entityType == t && info->allowsContentModifications) {
        return id;
      }
    }
    return std::nullopt;
  }

  // Whether a collection holds nothing yet and has no type of its own: it
  // takes the first items of either type.
  bool untypedAndEmptyLocked(const std::string& id) const {
    auto c = index.collections().find(id);
    return c != index.collections().end() && !c->second.settings.entityType &&
           c->second.reminders == 0 && c->second.events == 0;
  }

  // Whether new items of type `t` may go to collection `id`.
  bool takesNewLocked(const std::string& id, EntityType t) const {
    std::optional<CalendarInfo> info = calendarInfoLocked(id);
    return info && info->allowsContentModifications &&
           (info->entityType == t || untypedAndEmptyLocked(id));
  }

  // The collection the calendar program's (events) or the todo program's
  // (reminders) configuration names as its default, when it is in this
  // folder and takes new items of type `t`.
  std::optional<std::string> clientDefaultLocked(EntityType t) const {
    const std::optional<calendar_detail::ClientDefault>& named =
        (t == EntityType::event ? khalConfig : todomanConfig).current().defaultCollection;
    if (!named) {
      return std::nullopt;
    }
    std::vector<std::string> matches;
    for (const auto& [id, c] : index.collections()) {
      const fs::path folder = options.root / id;
      bool match = false;
      if (named->folder) {
        std::error_code ec;
        match = fs::equivalent(*named->folder, folder, ec);
      } else if (t == EntityType::reminder) {
        // As the todo program finds a list: by its name in any letter case.
        match = ics::upperAscii(c.settings.title) == ics::upperAscii(named->name);
      } else {
        match = c.settings.title == named->name || folder.filename() == named->name;
      }
      if (match) {
        matches.push_back(id);
      }
    }
    if (matches.size() > 1 && t == EntityType::reminder) {
      // Several lists differ in letter case only: the exact name decides.
      std::erase_if(matches, [&](const std::string& id) {
        return index.collections().at(id).settings.title != named->name;
      });
    }
    if (matches.size() == 1 && takesNewLocked(matches.front(), t)) {
      return matches.front();
    }
    return std::nullopt;
  }

  // The default calendar for new items of type `t`: the one the settings
  // name, else the one the other programs' configuration names, else the
  // first in the folder's order that takes them.
  std::optional<std::string> defaultLocked(EntityType t) const {
    if (std::optional<std::string> id = settingsDefaultLocked(t)) {
      return id;
    }
    if (std::optional<std::string> id = clientDefaultLocked(t)) {
      return id;
    }
    for (const auto& [id, c] : index.collections()) {
      std::optional<CalendarInfo> info = calendarInfoLocked(id);
      if (info && info->entityType == t && info->allowsContentModifications) {
        return id;
      }
    }
    return std::nullopt;
  }

  // The default calendar of an entity type, as a reader sees it.
  std::optional<CalendarInfo> defaultCalendarInfo(EntityType t) const {
    std::lock_guard lock(mutex);
    if (!access.canRead(t)) {
      return std::nullopt;
    }
    refreshForReadLocked();
    std::optional<std::string> id = defaultLocked(t);
    std::optional<CalendarInfo> info = id ? calendarInfoLocked(*id) : std::nullopt;
    if (info) {
      info->entityType = t;  // an empty collection takes either
    }
    return info;
  }

  // Every writing operation first: a store that reads only refuses.
  void requireWrites() const {
    if (options.readsOnly) {
      fail(CalendarStoreErrorCode::accessDenied,
           "The calendar folder " + options.root.string() + " is open for reading only.");
    }
  }

  void requireCollectionLocked(const std::string& id) const {
    if (!index.collections().contains(id)) {
      failNoCalendar(id);
    }
  }

  // The writable collection for a save: the record's, else the default
  // (`refused`: what a read-only one refuses).
  CalendarInfo targetLocked(const std::string& requested, EntityType t,
                            RefusedWrite refused = kRefusedSave) const {
    std::string id = requested;
    if (id.empty()) {
      std::optional<std::string> def = defaultLocked(t);
      if (!def) {
        fail(CalendarStoreErrorCode::invalidArgument, t == EntityType::reminder
                                                          ? "The reminder has no list."
                                                          : "The event has no calendar.");
      }
      id = *def;
    }
    std::optional<CalendarInfo> info = calendarInfoLocked(id);
    if (!info) {
      failNoCalendar(id);
    }
    failIfReadOnlyLocked(info, refused);
    return *info;
  }

  void requireWritableCollection(const std::string& colId, RefusedWrite refused) const {
    failIfReadOnlyLocked(calendarInfoLocked(colId), refused);
  }

  // The mode a new collection of `account` takes: that of the collections
  // beside it (the first that can be written, else the first), always
  // letting its owner read, write and enter it; absent when it has none
  // (it keeps the one it was made with).
  std::optional<mode_t> collectionModeIn(const std::string& account,
                                         const std::string& made) const {
    std::optional<mode_t> mode;
    for (const auto& [id, c] : index.collections()) {
      struct stat st {};
      if (c.account != account || id == made ||
          ::stat((options.root / id).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        continue;
      }
      const mode_t found = (st.st_mode & 07777) | S_IRWXU;
      if (paths::canWriteFolder(options.root / id)) {
        return found;
      }
      if (!mode) {
        mode = found;
      }
    }
    return mode;
  }

  // A new collection in an account, with its title and colour; returns its
  // identifier. Nothing of it stays when a step fails.
  std::string createCollectionLocked(const CalendarInfo& calendar) {
    auto account = index.accounts().find(calendar.sourceIdentifier);
    if (account == index.accounts().end()) {
      fail(CalendarStoreErrorCode::notFound,
           "There is no account with identifier " + calendar.sourceIdentifier + ".");
    }
    if (account->second.type == SourceType::subscribed ||
        account->second.type == SourceType::birthdays) {
      fail(CalendarStoreErrorCode::readOnly,
           "The account \"" + account->second.title + "\" does not accept new calendars.");
    }
    settings.requireWritable();
    std::string id = calendar_detail::collectionIdIn(calendar.sourceIdentifier,
                                                     collectionFolderName(calendar.title));
    std::error_code ec;
    if (fs::exists(options.root / id, ec) || ec) {
      id += "-" + calendar_detail::randomHex(6);
    }
    makeFolder(options.root / id, "calendar folder");
    try {
      if (std::optional<mode_t> mode = collectionModeIn(calendar.sourceIdentifier, id)) {
        std::error_code ec;
        fs::permissions(options.root / id, static_cast<fs::perms>(*mode), ec);
        if (ec) {
          CoreLog::record("Setting the mode of " + (options.root / id).string(),
                          calendar_detail::calendarStoreLog(), ec.message());
        }
      }
      guarded("Could not save the calendar",
              [&] { settings.writeTitleAndColor(id, calendar.title, calendar.color); });
      changeSettingsLocked([&] {
        settings.addCollection(id, calendar.entityType);
        if (!defaultLocked(calendar.entityType)) {
          settings.setDefaultCalendar(calendar.entityType, id);
        }
      });
    } catch (const CalendarStoreError&) {
      removeMadeFolder(options.root / id);
      throw;
    }
    return id;
  }

  // A collection's new title and colour; the old ones stay when it fails.
  void retitleCollectionLocked(const std::string& id, const CalendarInfo& calendar) {
    std::optional<CalendarInfo> before = calendarInfoLocked(id);
    try {
      guarded("Could not save the calendar",
              [&] { settings.writeTitleAndColor(id, calendar.title, calendar.color); });
    } catch (const CalendarStoreError&) {
      if (before) {
        try {
          settings.writeTitleAndColor(id, before->title, before->color);
        } catch (const std::exception& e) {
          CoreLog::record("Restoring the title of " + id, calendar_detail::calendarStoreLog(), e);
        }
      }
      throw;
    }
  }

  // ---- items -----------------------------------------------------------

  const IndexedItem& itemLocked(const std::string& id, EntityType t) const {
    const IndexedItem* item = index.item(id);
    if (item == nullptr || item->data.isReminder() != (t == EntityType::reminder)) {
      fail(CalendarStoreErrorCode::notFound,
           std::string(t == EntityType::reminder ? "There is no reminder" : "There is no event") +
               " with identifier " + id + ".");
    }
    return *item;
  }

  // Keeps a copy of an item about to be removed whole, to put it back as it
  // was: its file when it holds this item alone, else the item's own parts.
  void keepRemovedLocked(const IndexedItem& item) {
    std::optional<std::string> bytes = calendar_detail::readSmallFile(options.root / item.file);
    if (!bytes) {
      return;  // the removal says what is wrong
    }
    std::string problem;
    std::optional<ics::Component> doc = ics::parse(*bytes, &problem);
    if (!doc) {
      return;
    }
    calendar_detail::nameItems(*doc, calendar_detail::fileStemOf(item.file));
    ics::Component own = calendar_detail::splitOffItem(*doc, item.data.uid);
    if (calendar_detail::holdsItems(*doc)) {
      calendar_detail::addMissingTimezones(own);
      bytes = ics::serialize(own);
    }
    std::optional<mode_t> mode;
    struct stat st {};
    if (::stat((options.root / item.file).c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    }
    removed.keep(
        item.data.isReminder() ? item.data.reminder().identifier : item.data.event().identifier,
        {item.file, item.data.uid,
         item.data.isReminder() ? EntityType::reminder : EntityType::event, std::move(*bytes),
         mode});
  }

  // The collection an edited item goes to (the one the record names, else
  // where it is), once its own collection is found writable.
  std::string targetCollectionLocked(const IndexedItem& item, const std::string& requested,
                                     EntityType t) const {
    std::string current = collectionOf(item.file);
    requireWritableCollection(current, kRefusedChange);
    return requested.empty() || requested == current
               ? current
               : targetLocked(requested, t, kRefusedMove).identifier;
  }
};

VdirCalendarStore::Impl::Impl(VdirCalendarStoreOptions o)
    : options(std::move(o)),
      expansionClock(expansionClockOr(options.expansionClock)),
      zoneName(options.timeZone.empty() ? hostZone() : options.timeZone),
      floatingZone(ics::zoneNamed(zoneName)),
      access(options.reminderAccess, options.eventAccess),
      settings(options.root),
      index(options.root, floatingZone),
      eventQuery(index),
      editor(
          options.root, index, floatingZone, [this] { watcher.signalChange(); },
          [this] { return newBudget(); }, options.afterMoveStep),
      removed(options.readsOnly ? fs::path() : options.removedItemsFolder, options.root),
      khalConfig(calendar_detail::ClientConfigFile::Program::khal, options.khalConfig),
      todomanConfig(calendar_detail::ClientConfigFile::Program::todoman, options.todomanConfig),
      watcher(options.root, options.notificationDelay) {
  if (floatingZone == nullptr) {
    fail(CalendarStoreErrorCode::invalidArgument, "Unknown time zone " + zoneName + ".");
  }
  zoneName = ics::plainZoneId(zoneName);
  index.setLayoutWhenUnclear(options.emptyRootHoldsCollections
                                 ? calendar_detail::TreeLayout::collections
                                 : calendar_detail::TreeLayout::accounts);
  if (options.readsOnly) {
    options.createRoot = false;
    options.createDefaultAccount = false;
    options.indexFile.clear();
  }
  std::error_code ec;
  if (!options.createRoot && !fs::is_directory(options.root, ec)) {
    fail(CalendarStoreErrorCode::io,
         "The calendar folder " + options.root.string() + " " +
             (fs::exists(options.root, ec) ? "is not a folder" : "does not exist") + ".");
  }
  fs::create_directories(options.root, ec);
  if (ec || !fs::is_directory(options.root, ec)) {
    fail(CalendarStoreErrorCode::io, "Could not create the calendar folder " +
                                         options.root.string() + ": " +
                                         (ec ? ec.message() : "it is not a folder") + ".");
  }
  if (calendar_detail::isCollectionFolder(options.root)) {
    const fs::path normal = fs::absolute(options.root, ec).lexically_normal();
    fail(CalendarStoreErrorCode::invalidArgument,
         "The calendar folder " + options.root.string() +
             " is one calendar (it holds its items itself), not a folder of calendars; the "
             "folder that holds it is " +
             (normal.has_filename() ? normal : normal.parent_path()).parent_path().string() + ".");
  }
  // The index file is loaded from the start: it needs nothing of the folder.
  std::future<std::optional<VdirIndex>> loading;
  if (!options.indexFile.empty()) {
    index.keepRecords();
    loading = std::async(std::launch::async, [this] { return loadIndexFile(); });
  }
  if (!options.readsOnly) {
    calendar_detail::recoverAfterCrash(options.root);
  }
  std::optional<IndexSnapshot> snapshot;
  {
    std::lock_guard lock(mutex);
    bool exact = openLocked(std::move(loading));
    if (options.createDefaultAccount && emptyLocked()) {
      createDefaultAccountLocked();
    }
    index.takeTouchedItems();  // changes are counted from here
    if (exact) {
      // The index file holds what was just read: nothing to write.
      indexEncoded = index.version();
      indexWritten = index.version();
    }
    snapshot = indexSnapshotLocked();
  }
  watcher.start(
      [this] {
        std::lock_guard lock(mutex);
        return refreshLocked();
      },
      options.indexFile.empty() ? std::function<void()>() : [this] { saveIndexFile(); },
      calendar_detail::SaveSchedule(options.indexQuietSpell, options.indexLongestWait));
  if (snapshot) {
    // Off the opening thread: the store is usable meanwhile.
    firstIndexWrite = std::thread([this, s = std::move(*snapshot)] { writeIndexFile(s); });
  }
}

// ---- construction ----------------------------------------------------------

VdirCalendarStore::VdirCalendarStore(VdirCalendarStoreOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

VdirCalendarStore::~VdirCalendarStore() {
  impl_->watcher.stop();
  if (impl_->firstIndexWrite.joinable()) {
    impl_->firstIndexWrite.join();
  }
  impl_->saveIndexFile();
}

// ---- access -----------------------------------------------------------------

void VdirCalendarStore::setAuthorizationStatus(EntityType type, AuthorizationStatus status) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  impl_->access.setStatus(type, status);
}

void VdirCalendarStore::setAccessRequestAnswer(EntityType type, AccessResponse answer) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  impl_->access.setRequestAnswer(type, std::move(answer));
}

AuthorizationStatus VdirCalendarStore::authorizationStatus(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->access.status(type);
}

AccessResponse VdirCalendarStore::requestFullAccess(EntityType type) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  return impl_->access.requestFullAccess(type);
}

// ---- accounts and calendars ------------------------------------------------

std::vector<CalendarSource> VdirCalendarStore::sources() const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::vector<CalendarSource> out;
  for (const auto& [dir, account] : impl_->index.accounts()) {
    out.push_back(CalendarSource{dir, account.type, account.title});
  }
  return out;
}

std::vector<CalendarInfo> VdirCalendarStore::calendars(EntityType type) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(type)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<CalendarInfo> out;
  for (const auto& [id, c] : impl_->index.collections()) {
    std::optional<CalendarInfo> info = impl_->calendarInfoLocked(id);
    // A collection of the other type that holds items of this one too (a
    // server's collection of events and todos) is listed with its own type.
    if (info && (info->entityType == type ||
                 (type == EntityType::reminder ? c.reminders : c.events) > 0)) {
      out.push_back(*info);
    }
  }
  return out;
}

std::optional<CalendarInfo> VdirCalendarStore::calendar(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<CalendarInfo> info = impl_->calendarInfoLocked(identifier);
  if (!info || !impl_->access.canRead(info->entityType)) {
    return std::nullopt;
  }
  return info;
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewReminders() const {
  return impl_->defaultCalendarInfo(EntityType::reminder);
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewEvents() const {
  return impl_->defaultCalendarInfo(EntityType::event);
}

CalendarSource VdirCalendarStore::addSource(const std::string& title, SourceType type) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  if (d.holdsCollections()) {
    fail(CalendarStoreErrorCode::invalidArgument,
         "The calendar folder " + d.options.root.string() +
             " holds its calendars directly; it takes no other account.");
  }
  d.settings.requireWritable();
  std::string dir = calendar_detail::randomHex(12);
  makeFolder(d.options.root / dir, "account folder");
  try {
    d.changeSettingsLocked([&] { d.settings.setAccount(dir, type, title); });
  } catch (const CalendarStoreError&) {
    removeMadeFolder(d.options.root / dir);
    throw;
  }
  d.rescanLocked();
  d.watcher.signalChange();
  return CalendarSource{dir, type, title};
}

void VdirCalendarStore::setCalendarReadOnly(const std::string& id, bool readOnly) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  d.requireCollectionLocked(id);
  d.changeSettingsLocked([&] { d.settings.setCollectionReadOnly(id, readOnly); });
  d.rescanLocked();
  d.watcher.signalChange();
}

void VdirCalendarStore::setDefaultCalendar(EntityType type, const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshLocked();
  d.requireCollectionLocked(id);
  d.changeSettingsLocked([&] { d.settings.setDefaultCalendar(type, id); });
  d.watcher.signalChange();
}

std::vector<CalendarInfo> VdirCalendarStore::emptyCalendars() const {
  std::lock_guard lock(impl_->mutex);
  // Listed among the calendars of events until they take a type.
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<CalendarInfo> out;
  for (const auto& [id, c] : impl_->index.collections()) {
    if (impl_->untypedAndEmptyLocked(id)) {
      if (std::optional<CalendarInfo> info = impl_->calendarInfoLocked(id)) {
        out.push_back(*info);
      }
    }
  }
  return out;
}

CalendarInfo VdirCalendarStore::saveCalendar(const CalendarInfo& calendar) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(calendar.entityType);
  d.refreshLocked();
  std::string id = calendar.identifier;
  if (id.empty()) {
    id = d.createCollectionLocked(calendar);
  } else {
    d.requireCollectionLocked(id);
    d.requireWritableCollection(id, kRefusedCalendar);
    const std::optional<CalendarInfo> before = d.calendarInfoLocked(id);
    // Only what changes is written: a type given to an empty collection
    // leaves its folder as the sync made it.
    if (!before || before->title != calendar.title || before->color != calendar.color) {
      d.retitleCollectionLocked(id, calendar);
    }
    if (before && before->entityType != calendar.entityType && d.untypedAndEmptyLocked(id)) {
      d.changeSettingsLocked([&] { d.settings.setCollectionEntityType(id, calendar.entityType); });
    }
  }
  d.rescanLocked();
  d.watcher.signalChange();
  return *d.calendarInfoLocked(id);
}

std::string VdirCalendarStore::location() const {
  return impl_->options.root.string();
}

std::optional<std::filesystem::path> VdirCalendarStore::fileOf(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(id);
  if (item == nullptr) {
    return std::nullopt;
  }
  return impl_->options.root / item->file;
}

// ---- items -----------------------------------------------------------------

std::optional<CalendarItem> VdirCalendarStore::calendarItem(const std::string& identifier) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  const IndexedItem* item = impl_->index.item(identifier);
  if (item == nullptr) {
    return std::nullopt;
  }
  if (item->data.isReminder()) {
    if (!impl_->access.canRead(EntityType::reminder)) {
      return std::nullopt;
    }
    return CalendarItem{item->data.reminder()};
  }
  if (!impl_->access.canRead(EntityType::event)) {
    return std::nullopt;
  }
  return CalendarItem{item->data.event()};
}

ReminderRecord VdirCalendarStore::saveReminder(const ReminderRecord& reminder) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::reminder);
  return guarded("Could not save the reminder", [&] {
    d.refreshForReadLocked();
    WriteContext context = d.context();
    std::string id;
    if (reminder.identifier.empty()) {
      CalendarInfo target = d.targetLocked(reminder.calendarIdentifier, EntityType::reminder);
      id = d.editor.createReminder(target.identifier, reminder, context);
    } else {
      const IndexedItem& item = d.itemLocked(reminder.identifier, EntityType::reminder);
      std::string targetCol =
          d.targetCollectionLocked(item, reminder.calendarIdentifier, EntityType::reminder);
      id = d.editor.updateReminder(item, targetCol, reminder, context);
    }
    return d.index.items().at(id).data.reminder();
  });
}

EventRecord VdirCalendarStore::saveEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::event);
  return guarded("Could not save the event", [&] {
    d.refreshForReadLocked();
    WriteContext context = d.context();
    if (!event.identifier.empty()) {
      const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
      std::string targetCol =
          d.targetCollectionLocked(item, event.calendarIdentifier, EntityType::event);
      return d.editor.updateEvent(item, targetCol, event, span, context);
    }
    CalendarInfo target = d.targetLocked(event.calendarIdentifier, EntityType::event);
    std::string id = d.editor.createEvent(target.identifier, event, context);
    return d.index.items().at(id).data.event();
  });
}

void VdirCalendarStore::removeReminder(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::reminder);
  guarded("Could not remove the reminder", [&] {
    d.refreshForReadLocked();
    const IndexedItem& item = d.itemLocked(identifier, EntityType::reminder);
    d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
    d.keepRemovedLocked(item);
    d.editor.removeItem(item);
  });
}

void VdirCalendarStore::removeEvent(const EventRecord& event, EventSpan span) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.access.requireWrite(EntityType::event);
  guarded("Could not remove the event", [&] {
    d.refreshForReadLocked();
    const IndexedItem& item = d.itemLocked(event.identifier, EntityType::event);
    if (!calendar_detail::editsOneOccurrence(item.data, event, span)) {
      d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
      d.keepRemovedLocked(item);
      d.editor.removeItem(item);
      return;
    }
    d.editor.requireOccurrence(item, *event.occurrenceDate);
    d.requireWritableCollection(collectionOf(item.file), kRefusedDelete);
    d.editor.removeOccurrences(item, *event.occurrenceDate, span, d.context());
  });
}

std::optional<CalendarItem> VdirCalendarStore::restoreRemovedItem(const std::string& identifier) {
  std::lock_guard lock(impl_->mutex);
  Impl::CountChange counted(*impl_, true);
  Impl& d = *impl_;
  d.requireWrites();
  d.refreshForReadLocked();
  std::optional<calendar_detail::RemovedItems::Copy> copy = d.removed.find(identifier);
  if (!copy || d.index.item(identifier) != nullptr) {
    return std::nullopt;
  }
  d.access.requireWrite(copy->kind);
  const std::string col = collectionOf(copy->file);
  std::optional<CalendarInfo> info = d.calendarInfoLocked(col);
  if (!info) {
    fail(CalendarStoreErrorCode::notFound,
         "The calendar " + col + " the item was removed from is gone.");
  }
  d.failIfReadOnlyLocked(info, kRefusedPutBack);
  return guarded("Could not put the item back", [&]() -> std::optional<CalendarItem> {
    std::string rel = copy->file;
    std::string bytes = copy->bytes;
    std::error_code ec;
    if (fs::exists(d.options.root / rel, ec) || ec) {
      // Its file holds other items now: the item goes into a file of its
      // own, named as its UID names it there.
      std::string problem;
      std::optional<ics::Component> doc = ics::parse(bytes, &problem);
      if (!doc) {
        fail(CalendarStoreErrorCode::io, "The kept copy of the item cannot be read (" + problem +
                                             ").");
      }
      calendar_detail::nameItems(*doc, calendar_detail::fileStemOf(rel));
      bytes = ics::serialize(*doc);
      rel = calendar_detail::ItemFiles(d.options.root).newFileName(col, copy->uid);
    }
    // With the permissions its file had, not the private copy's.
    calendar_detail::writeFileAtomically(d.options.root / rel, bytes, copy->mode);
    d.index.refreshFile(rel);
    d.watcher.signalChange();
    std::optional<std::string> id = d.index.itemIn(rel, copy->uid);
    if (!id) {
      fail(CalendarStoreErrorCode::io, "The item put back in " + rel + " cannot be read.");
    }
    d.removed.forget(identifier);
    const IndexedItem& item = d.index.items().at(*id);
    if (item.data.isReminder()) {
      return CalendarItem{item.data.reminder()};
    }
    return CalendarItem{item.data.event()};
  });
}

// ---- queries ---------------------------------------------------------------

std::vector<ReminderRecord> VdirCalendarStore::incompleteReminders(
    std::optional<Date> dueEnd, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  if (dueEnd) {
    return impl_->openRemindersDueBeforeLocked(*dueEnd, calendars);
  }
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    const ParsedItem& p = item.data;
    if (p.isReminder() && !p.reminder().completed &&
        inCalendars(calendars, p.reminder().calendarIdentifier)) {
      out.push_back(p.reminder());
    }
  }
  return out;
}

std::vector<ReminderRecord> VdirCalendarStore::completedReminders(
    std::optional<Date> completionStart, std::optional<Date> completionEnd,
    const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::reminder)) {
    return {};
  }
  impl_->refreshForReadLocked();
  std::vector<ReminderRecord> out;
  for (const auto& [id, item] : impl_->index.items()) {
    if (!item.data.isReminder()) {
      continue;
    }
    const ReminderRecord& r = item.data.reminder();
    if (!r.completed || !inCalendars(calendars, r.calendarIdentifier)) {
      continue;
    }
    if ((completionStart || completionEnd) && !r.completionDate) {
      continue;
    }
    if ((completionStart && *r.completionDate < *completionStart) ||
        (completionEnd && *r.completionDate >= *completionEnd)) {
      continue;
    }
    out.push_back(r);
  }
  return out;
}

std::vector<EventRecord> VdirCalendarStore::events(
    Date start, Date end, const std::optional<std::vector<std::string>>& calendars) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  impl_->arrangeEventsLocked();
  ExpansionBudget budget = impl_->newBudget();
  return impl_->eventQuery.events(start, end, calendars, impl_->floatingZone, budget);
}

std::vector<EventRecord> VdirCalendarStore::eventsOf(const std::vector<std::string>& identifiers,
                                                     Date start, Date end) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->access.canRead(EntityType::event)) {
    return {};
  }
  impl_->refreshForReadLocked();
  impl_->arrangeEventsLocked();
  ExpansionBudget budget = impl_->newBudget();
  return impl_->eventQuery.eventsOf(identifiers, start, end, impl_->floatingZone, budget);
}

// ---- observers --------------------------------------------------------------

std::uint64_t VdirCalendarStore::changeCount() const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  return impl_->appliedChanges;
}

std::optional<CalendarChanges> VdirCalendarStore::changesSince(std::uint64_t changeCount) const {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshForReadLocked();
  std::optional<std::set<std::string>> touched =
      impl_->changeLog.touchedSince(changeCount, impl_->appliedChanges);
  if (!touched) {
    return std::nullopt;
  }
  CalendarChanges changes;
  changes.changeCount = impl_->appliedChanges;
  for (const std::string& id : *touched) {
    const IndexedItem* item = impl_->index.item(id);
    const EntityType type =
        item != nullptr && item->data.isReminder() ? EntityType::reminder : EntityType::event;
    if (item == nullptr || !impl_->access.canRead(type)) {
      changes.removed.push_back(id);
    } else if (item->data.isReminder()) {
      changes.changed.emplace_back(item->data.reminder());
    } else {
      changes.changed.emplace_back(item->data.event());
    }
  }
  return changes;
}

StoreObserverToken VdirCalendarStore::addStoreChangedObserver(std::function<void()> handler) {
  return impl_->watcher.addObserver(std::move(handler));
}

void VdirCalendarStore::removeStoreChangedObserver(StoreObserverToken token) {
  impl_->watcher.removeObserver(token);
}

}  // namespace pavisk
