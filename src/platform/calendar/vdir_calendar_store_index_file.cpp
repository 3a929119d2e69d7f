// The store's index file, kept between runs (options.indexFile): loaded
// beside the first listing of the folder, and written once changes have been
// quiet for a while, at the latest a while after the first change it lacks,
// and when the store closes, always without the store's lock (its records are
// collected under it). The file's format is vdir_index_file's; when it is
// written is the watcher's SaveSchedule, and the opening is the store's
// (vdir_calendar_store.cpp).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "support/core_log.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/vdir_calendar_store_impl.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk {
namespace fs = std::filesystem;

calendar_detail::IndexFileKey VdirCalendarStore::Impl::indexKey() const {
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
std::optional<VdirIndex> VdirCalendarStore::Impl::loadIndexFile() const {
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

// Temporary files of index writes that a crash interrupted.
void VdirCalendarStore::Impl::removeIndexFileLeftovers() const {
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
std::optional<VdirCalendarStore::Impl::IndexSnapshot>
VdirCalendarStore::Impl::indexSnapshotLocked() {
  if (options.indexFile.empty() || indexEncoded == index.version()) {
    return std::nullopt;
  }
  indexEncoded = index.version();
  return IndexSnapshot{index.version(), index.records()};
}

// Writes a snapshot unless a later one was written already. Runs without
// the store's lock.
void VdirCalendarStore::Impl::writeIndexFile(const IndexSnapshot& snapshot) {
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
void VdirCalendarStore::Impl::saveIndexFile() {
  std::optional<IndexSnapshot> snapshot;
  {
    std::lock_guard lock(mutex);
    snapshot = indexSnapshotLocked();
  }
  if (snapshot) {
    writeIndexFile(*snapshot);
  }
}

}  // namespace pavisk
