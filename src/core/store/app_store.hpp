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

#include "core/store/bookmark.hpp"
#include "core/store/chat_thread.hpp"
#include "core/store/conversation_channel.hpp"
#include "core/store/database.hpp"
#include "core/store/health_day.hpp"
#include "core/store/inbox_note.hpp"
#include "core/store/outbox_entry.hpp"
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

  // Bookmarks (app_store_bookmarks.cpp). Tags are stored as given.
  // Saves a link, merging into the row (live or deleted) with the same URL
  // text: given values replace stored ones, tags accumulate, the row revives.
  Bookmark saveBookmark(const Url& url, const std::optional<std::string>& title,
                        const std::optional<std::string>& site,
                        const std::optional<std::string>& summary,
                        const std::optional<Url>& imageURL, const std::optional<Url>& iconURL,
                        const std::vector<std::string>& tags,
                        const std::optional<std::string>& sourceGUID, Date at);
  // Deleted rows load too; absent when missing or when the URL does not parse.
  std::optional<Bookmark> bookmark(int64_t id);
  static std::optional<Bookmark> bookmark(Connection& db, int64_t id);
  // Live bookmarks, newest first; the tag is lower-cased, the query is a LIKE
  // pattern between two "%".
  std::vector<Bookmark> bookmarks(const std::optional<std::string>& tag,
                                  const std::optional<std::string>& query, int limit);
  std::vector<std::string> bookmarkTags(int limit);
  int64_t bookmarkCount(Date since);
  std::vector<Bookmark> bookmarksNeedingPreview(int limit);
  void updatePreview(int64_t id, const LinkInfo& info, Date at);
  std::vector<Bookmark> bookmarksNeedingSummary(int limit);
  void updateSummary(int64_t id, const std::optional<LinkSummary>& summary, Date at);
  // Throws ItemStoreError::notFound for a missing or deleted bookmark and
  // ItemStoreError::unsupported when another live bookmark holds the URL. A
  // deleted bookmark holding the URL is removed (with its tags) to free it.
  Bookmark editBookmark(int64_t id, const Url& url, const std::string& title,
                        const std::string& summary, const std::vector<std::string>& tags);
  void restoreBookmarkFields(const Bookmark& snapshot);
  void deleteBookmark(int64_t id, Date at);
  void undeleteBookmark(int64_t id);

  // Assistant chat threads (app_store_threads.cpp).
  using AIChatThread = pavisk::AIChatThread;
  using AIChatMessage = pavisk::AIChatMessage;
  // Most recently updated first. An answer that is not valid JSON lists no agent.
  std::vector<AIChatThread> chatThreads(int limit);
  std::optional<AIChatThread> chatThread(const std::string& id);
  std::vector<AIChatMessage> chatMessages(const std::string& thread);
  void appendChatExchange(const std::string& thread, const std::string& question,
                          const std::string& agent, const Blob& answer, Date at);
  void setChatName(const std::string& thread, const std::optional<std::string>& title,
                   const std::optional<std::string>& summary);
  bool deleteChatThread(const std::string& id);

  // Outbox (app_store_outbox.cpp).
  using OutboxEntry = pavisk::OutboxEntry;
  // Inserts the text and keeps only the rows whose id lies within `cap` of the
  // new id. Returns the new id.
  int64_t enqueueOutbox(const std::string& body, const std::optional<std::string>& itemID,
                        const std::string& kind, Date at, int cap);
  std::optional<OutboxEntry> outboxHead();
  int64_t outboxCount();
  void removeOutbox(int64_t id);
  void failOutbox(int64_t id, const std::string& error, Date retryAt);
  int64_t pruneOutbox(Date createdBefore);
  static OutboxEntry outboxEntry(const Row& row);

  // Merge records, source images and health days (app_store_health.cpp).
  using HealthDay = pavisk::HealthDay;
  void recordMerge(const std::string& guid, const std::string& ref, Date at);
  std::optional<std::string> mergedRef(const std::string& guid);
  // Keys guid, guid + "#1", guid + "#2", ... for the paths in order.
  void recordSourceImages(const std::string& guid, const std::vector<std::string>& paths);
  std::optional<std::string> sourceImagePath(const std::string& key);
  std::optional<std::string> sourceImageKey(const std::string& itemID);
  std::optional<std::string> sourceImageKey(int64_t noteID);
  std::vector<std::string> imageMessagesMissingSource(int limit);
  // A reading older than the day's row changes nothing.
  void recordHealth(const HealthReading& reading);
  std::vector<HealthDay> healthDays(const std::string& since);

  // Notes (app_store_notes.cpp).
  InboxNote addNote(const std::string& text, const std::optional<std::string>& title,
                    const std::optional<std::string>& sourceGUID, Date at);
  std::optional<InboxNote> note(int64_t id);
  std::vector<InboxNote> notes(const std::optional<std::string>& query, int limit);
  void updateNote(int64_t id, const std::string& text, const std::optional<std::string>& title);
  std::vector<InboxNote> notesNeedingSummary(int minLength, int limit);
  // False when the note's text is no longer `text` (nothing is written).
  bool updateNoteSummary(int64_t id, const std::string& text,
                         const std::optional<std::string>& summary, Date at);
  void deleteNote(int64_t id, Date at);
  void undeleteNote(int64_t id);

 private:
  AppStore(std::unique_ptr<Database> db, const Clock& clock);

  std::unique_ptr<Database> db_;
  const Clock* clock_;
};

}  // namespace pavisk
