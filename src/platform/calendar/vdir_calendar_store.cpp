#include "platform/calendar/vdir_calendar_store.hpp"

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/cloexec_files.hpp"
#include "platform/calendar/item_files.hpp"
#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_layout.hpp"

// The store puts its parts together and runs every operation under one lock:
//   calendar_access    reading and writing allowed, per entity type
//   calendar_settings  the settings file and the displayname/color files
//   vdir_index         accounts, collections and items read from the folder
//   vdir_watcher       inotify, the quiet period, the store-changed observers and
//                      the deferred write of the index file
//   item_editor        item saves and removals in their files
//   removed_items      copies of the items removed whole, to put them back
//   client_configs     the default calendar and list other programs name
//
// This file makes the store (the first reading of the folder, the index file
// loaded beside it, what a crash left finished, the default calendar on an
// empty folder), closes it, and answers the access operations. The other
// operations are in the files vdir_calendar_store_impl.hpp lists: calendars,
// collection folders, items, queries, the changes and the index file.

namespace pavisk {
namespace fs = std::filesystem;

namespace {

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

// ---- opening -----------------------------------------------------------------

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

// The first reading of the folder: the index file is read and loaded into
// an index of its own on a thread while the folders are listed; the index
// takes it over before any item file is looked at, and reads only the
// files that changed since. True when the index file held exactly what the
// folder holds.
bool VdirCalendarStore::Impl::openLocked(std::future<std::optional<VdirIndex>> loading) {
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

// Every writing operation first: a store that reads only refuses.
void VdirCalendarStore::Impl::requireWrites() const {
  if (options.readsOnly) {
    fail(CalendarStoreErrorCode::accessDenied,
         "The calendar folder " + options.root.string() + " is open for reading only.");
  }
}

std::string VdirCalendarStore::location() const {
  return impl_->options.root.string();
}

}  // namespace pavisk
