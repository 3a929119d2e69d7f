#pragma once

// The calendar store's insides, included by the store's own files and no
// other: the parts VdirCalendarStore::Impl puts together, the one lock
// (`mutex`) every operation runs under, and which of the store's files holds
// what. The store's operations (vdir_calendar_store.hpp) are in these files
// by what they do; each Impl member below is defined in the file its group
// names, with what it does:
//
//   vdir_calendar_store.cpp              the parts put together: the store
//                                        opened and closed, and access
//   vdir_calendar_store_changes.cpp      the folder read again as it
//                                        changes, each change counted, the
//                                        store-changed observers
//   vdir_calendar_store_calendars.cpp    accounts and calendars as readers
//                                        see them: whether they take
//                                        changes, the defaults, where a
//                                        save goes
//   vdir_calendar_store_collections.cpp  account and collection folders
//                                        made and named, and the settings
//                                        changed with them
//   vdir_calendar_store_items.cpp        items read, saved, removed and put
//                                        back
//   vdir_calendar_store_queries.cpp      the reminder and event queries
//   vdir_calendar_store_index_file.cpp   the index file kept between runs
//
// A member whose name ends in "Locked" runs under `mutex`.

#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/calendar/calendar_access.hpp"
#include "platform/calendar/calendar_settings.hpp"
#include "platform/calendar/client_configs.hpp"
#include "platform/calendar/event_query.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/item_change_log.hpp"
#include "platform/calendar/item_editor.hpp"
#include "platform/calendar/item_writer.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/removed_items.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "platform/calendar/vdir_watcher.hpp"

namespace pavisk {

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

// For the store's files alone, as the header is.
namespace {

[[noreturn]] inline void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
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

  // ---- opening (vdir_calendar_store.cpp) ------------------------------------

  bool openLocked(std::future<std::optional<VdirIndex>> loading);
  void requireWrites() const;

  // ---- changes (vdir_calendar_store_changes.cpp) ----------------------------

  void countChangeLocked(bool itemsOnly);
  bool rescanLocked();
  void followLayoutLocked();
  bool holdsCollections() const;
  bool refreshLocked();
  void refreshForReadLocked() const;

  // ---- calendars (vdir_calendar_store_calendars.cpp) ------------------------

  std::optional<CalendarInfo> calendarInfoLocked(const std::string& id) const;
  bool khalMarksReadOnlyLocked(const std::string& id) const;
  void failIfReadOnlyLocked(const std::optional<CalendarInfo>& info, RefusedWrite refused) const;
  std::optional<std::string> settingsDefaultLocked(EntityType t) const;
  bool untypedAndEmptyLocked(const std::string& id) const;
  bool takesNewLocked(const std::string& id, EntityType t) const;
  std::optional<std::string> clientDefaultLocked(EntityType t) const;
  std::optional<std::string> defaultLocked(EntityType t) const;
  std::optional<CalendarInfo> defaultCalendarInfo(EntityType t) const;
  void requireCollectionLocked(const std::string& id) const;
  CalendarInfo targetLocked(const std::string& requested, EntityType t,
                            RefusedWrite refused = kRefusedSave) const;
  void requireWritableCollection(const std::string& colId, RefusedWrite refused) const;

  // ---- collection folders (vdir_calendar_store_collections.cpp) -------------

  bool emptyLocked() const;
  void createDefaultCalendarLocked();
  void createDefaultAccountLocked();
  template <typename F>
  void changeSettingsLocked(F&& change);
  std::optional<mode_t> collectionModeIn(const std::string& account,
                                         const std::string& made) const;
  std::string createCollectionLocked(const CalendarInfo& calendar);
  void retitleCollectionLocked(const std::string& id, const CalendarInfo& calendar);

  // ---- items (vdir_calendar_store_items.cpp) --------------------------------

  const IndexedItem& itemLocked(const std::string& id, EntityType t) const;
  void keepRemovedLocked(const IndexedItem& item);
  std::string targetCollectionLocked(const IndexedItem& item, const std::string& requested,
                                     EntityType t) const;

  // ---- queries (vdir_calendar_store_queries.cpp) ----------------------------

  static bool isOpenWithDue(const IndexedItem& item);
  static bool dueFirst(const OpenByDue& a, const OpenByDue& b);
  bool changedSinceLocked(ArrangedAt& at, std::optional<std::set<std::string>>& touched);
  void arrangeEventsLocked();
  void arrangeOpenByDueLocked();
  std::vector<ReminderRecord> openRemindersDueBeforeLocked(
      Date dueEnd, const std::optional<std::vector<std::string>>& calendars);

  // ---- the index file (vdir_calendar_store_index_file.cpp) ------------------

  struct IndexSnapshot {
    uint64_t version = 0;
    std::vector<calendar_detail::IndexFileRecord> records;
  };

  calendar_detail::IndexFileKey indexKey() const;
  std::optional<VdirIndex> loadIndexFile() const;
  void removeIndexFileLeftovers() const;
  std::optional<IndexSnapshot> indexSnapshotLocked();
  void writeIndexFile(const IndexSnapshot& snapshot);
  void saveIndexFile();
};

}  // namespace pavisk
