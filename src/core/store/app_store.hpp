#pragma once

// The program's own database: one SQLite file ("pavisk.sqlite" in the data
// folder) that keeps everything the program remembers between runs. Every
// operation is one read-only or one read-write transaction on the one
// connection, blocking its caller; operations never nest. Failures are thrown
// as DatabaseError.
//
// AppStore owns the connection and the migrations; the operations are those
// of its table families, one class each, all on the same connection:
//   AppStoreSettings      settings
//   AppStoreMessages      processed and sent messages, activity
//   AppStoreIndex         item index, item tags, alert bookkeeping
//   AppStoreConversation  list context, undo log, corrections
//   AppStoreBookmarks     bookmarks and their tags
//   AppStoreThreads       assistant chat threads
//   AppStoreOutbox        the reply outbox
//   AppStoreMerges        follow-up merges and source images
//   AppStoreHealth        health days
//   AppStoreNotes         notes
// A part of the program that needs one family may take that class alone.

#include <filesystem>
#include <memory>

#include "core/store/app_store_bookmarks.hpp"
#include "core/store/app_store_conversation.hpp"
#include "core/store/app_store_health.hpp"
#include "core/store/app_store_index.hpp"
#include "core/store/app_store_merges.hpp"
#include "core/store/app_store_messages.hpp"
#include "core/store/app_store_notes.hpp"
#include "core/store/app_store_outbox.hpp"
#include "core/store/app_store_settings.hpp"
#include "core/store/app_store_threads.hpp"
#include "core/store/database.hpp"
#include "support/clock.hpp"

namespace pavisk {

class AppStore : public AppStoreSettings,
                 public AppStoreMessages,
                 public AppStoreIndex,
                 public AppStoreConversation,
                 public AppStoreBookmarks,
                 public AppStoreThreads,
                 public AppStoreOutbox,
                 public AppStoreMerges,
                 public AppStoreHealth,
                 public AppStoreNotes {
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

  // The migrations "v1" ... "v22", in order (app_store_migrations.cpp).
  static const DatabaseMigrator& migrator();

  AppStore(const AppStore&) = delete;
  AppStore& operator=(const AppStore&) = delete;

  // The connection every operation runs on (for tests and diagnostics).
  Database& database() { return *db_; }

 private:
  // The families are made on `*db` before `db_` takes it over; the
  // connection object itself does not move.
  AppStore(std::unique_ptr<Database> db, const Clock& clock);

  std::unique_ptr<Database> db_;
};

}  // namespace pavisk
