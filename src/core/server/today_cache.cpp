/*
 * Holds one encoded page and one record of the last imported health file, each replaced as a whole
 * under the same lock. find and imported compare the caller's present state with what keep and
 * markImported stored, so a difference means a miss rather than an old answer.
 */
#include "core/server/today_cache.hpp"

#include <chrono>
#include <sstream>
#include <system_error>

#include "support/cloexec_files.hpp"

namespace pavisk {

HealthFileState HealthFileState::read(const std::filesystem::path& file) {
  HealthFileState state;
  std::error_code error;
  // The bytes are compared as well as the time, so a rewrite within the
  // file system's time granularity is still seen.
  const auto modified = std::filesystem::last_write_time(file, error);
  // A failed read of the time or the bytes leaves that part empty instead of throwing.
  if (!error)
    state.modified =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  InputFile in(file);
  if (!in)
    return state;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.bad())
    state.bytes = std::move(bytes).str();
  return state;
}

std::shared_ptr<const std::string> TodayCache::find(const Key& key, Date now) const {
  std::lock_guard lock(mutex_);
  // The span is half open: an entry for 10:00 until 11:00 answers at 10:00 but no longer at 11:00.
  if (!entry_ || !(entry_->key == key) || now < entry_->from || !(now < entry_->until))
    return nullptr;
  return entry_->text;
}

void TodayCache::keep(Key key, Date from, Date until, std::shared_ptr<const std::string> text) {
  if (!(from < until))
    return;
  Entry entry{std::move(key), from, until, std::move(text)};
  std::lock_guard lock(mutex_);
  entry_ = std::move(entry);
}

bool TodayCache::imported(const HealthFileState& file,
                          const Database::ChangeStamp& database) const {
  std::lock_guard lock(mutex_);
  return import_ && import_->database == database && import_->file == file;
}

void TodayCache::markImported(HealthFileState file, Database::ChangeStamp database) {
  Import import{std::move(file), database};
  std::lock_guard lock(mutex_);
  import_ = std::move(import);
}

}  // namespace pavisk
