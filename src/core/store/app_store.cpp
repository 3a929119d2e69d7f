/*
 * Both factories open a connection, run the migrations on it and only then hand it to the private
 * constructor, which builds the table families on that one database object. If opening or
 * migrating throws, no store is made and the unique_ptr releases the connection.
 */
#include "core/store/app_store.hpp"

#include <system_error>

#include "support/paths.hpp"

namespace pavisk {

std::filesystem::path AppStore::defaultPath() {
  const auto path = paths::appDatabase();
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return path;
}

AppStore::AppStore(std::unique_ptr<Database> db, const Clock& clock)
    : AppStoreSettings(*db),
      AppStoreMessages(*db, clock),
      AppStoreIndex(*db, clock),
      AppStoreConversation(*db),
      AppStoreBookmarks(*db, clock),
      AppStoreThreads(*db),
      AppStoreOutbox(*db),
      AppStoreMerges(*db),
      AppStoreHealth(*db),
      AppStoreNotes(*db),
      db_(std::move(db)) {}

std::unique_ptr<AppStore> AppStore::init(const std::filesystem::path& path, const Clock& clock) {
  auto db = std::make_unique<Database>(path);
  migrator().migrate(*db);
  // Written with new because std::make_unique cannot reach the private constructor.
  return std::unique_ptr<AppStore>(new AppStore(std::move(db), clock));
}

std::unique_ptr<AppStore> AppStore::inMemory(const Clock& clock) {
  auto db = Database::inMemory();
  migrator().migrate(*db);
  return std::unique_ptr<AppStore>(new AppStore(std::move(db), clock));
}

}  // namespace pavisk
