#pragma once

// The program's own database: one SQLite file ("pavisk.sqlite" in the data
// folder) that keeps everything the program remembers between runs. Every
// operation is one read-only or one read-write transaction on the one
// connection, blocking its caller; operations never nest. Failures are thrown
// as DatabaseError.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/store/conversation_channel.hpp"
#include "core/store/database.hpp"
#include "core/support/clock.hpp"
#include "core/support/date.hpp"

namespace pavisk {

class AppStore {
 public:
  // The file in the data folder. Creates the folder (and missing parents)
  // when it is not there; a failure to create it is ignored (opening the
  // file then fails and says why).
  static std::filesystem::path defaultPath();

  // Opens (creating when missing) the database at `path` and applies the
  // migrations this release lacks. Throws DatabaseError when the file cannot
  // be opened, is not a database or is damaged (the file is left untouched),
  // or a migration fails. `clock` gives "now" where an operation records the
  // current time; it must outlive the store.
  static std::unique_ptr<AppStore> init(const std::filesystem::path& path,
                                        const Clock& clock = SystemClock::shared());
  // The same store over a private in-memory database.
  static std::unique_ptr<AppStore> inMemory(const Clock& clock = SystemClock::shared());

  // The seventeen migrations "v1" ... "v17", in order.
  static const DatabaseMigrator& migrator();

  AppStore(const AppStore&) = delete;
  AppStore& operator=(const AppStore&) = delete;

  // The connection every operation runs on (for tests and diagnostics).
  Database& database() { return *db_; }

  // ---------------------------------------------------------------------------
  // Bookmarks, assistant chat threads, outbox, merge records, source images,
  // health days and notes: their operations are declared below this line.
  // ---------------------------------------------------------------------------

 private:
  AppStore(std::unique_ptr<Database> db, const Clock& clock);

  std::unique_ptr<Database> db_;
  const Clock* clock_;
};

}  // namespace pavisk
