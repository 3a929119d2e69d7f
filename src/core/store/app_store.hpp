#pragma once

// The program's own database: one SQLite file ("pavisk.sqlite" in the data
// folder) that keeps everything the program remembers between runs. Every
// operation is one read-only or one read-write transaction on the one
// connection, blocking its caller; operations never nest. Failures are thrown
// as DatabaseError.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/correction.hpp"
#include "core/model/index_row.hpp"
#include "core/model/item_kind.hpp"
#include "core/model/pav_item.hpp"
#include "core/store/activity.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/chat_thread.hpp"
#include "core/store/conversation_channel.hpp"
#include "core/store/database.hpp"
#include "core/store/health_day.hpp"
#include "core/store/inbox_note.hpp"
#include "core/store/list_entry.hpp"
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

  using Activity = pavisk::Activity;
  using RecentCapture = pavisk::RecentCapture;
  using ListEntry = pavisk::ListEntry;

  // MARK: Settings (key/value texts)

  // The value of `key`; absent when there is no row.
  std::optional<std::string> setting(const std::string& key);
  // Stores the value; an absent value removes the row.
  void setSetting(const std::string& key, const std::optional<std::string>& value);
  // The setting read as seconds since 1970 ("90.25"); absent when there is no
  // row or its text is not such a number (a leading blank included).
  std::optional<Date> dateSetting(const std::string& key);
  // Stores the date as seconds since 1970 with a fraction ("90.0"); absent
  // removes the row.
  void setDateSetting(const std::string& key, const std::optional<Date>& date);
  // The "capture_replies" switch: true exactly when its row holds "on".
  bool capturesGetReplies();

  // MARK: Processed and sent messages

  // Records a handled Messages row, replacing a row with the same row id or
  // guid whole.
  void recordProcessed(std::int64_t rowID, const std::string& guid, Date date,
                       const std::optional<std::string>& command,
                       const std::optional<std::string>& result,
                       const std::optional<std::string>& itemID, bool captured);
  // The same for any message record with `rowID`, `guid` and `date`.
  template <class Message>
  void recordProcessed(const Message& message, const std::optional<std::string>& command,
                       const std::optional<std::string>& result,
                       const std::optional<std::string>& itemID, bool captured) {
    recordProcessed(message.rowID, message.guid, message.date, command, result, itemID, captured);
  }
  bool isProcessed(const std::string& guid);
  // The highest Messages row id handled; absent when none was.
  std::optional<std::int64_t> lastProcessedRowID();
  // The entry a message was captured as, when it was captured as one.
  std::optional<std::string> capturedItemID(const std::string& guid);

  // Records a message the program sent; a guid recorded before keeps its row.
  void recordSent(const std::string& guid, const std::optional<std::string>& kind,
                  const std::optional<std::string>& itemID, Date at);
  // The guids of messages sent strictly after `since`.
  std::set<std::string> sentGUIDs(Date since);
  struct SentInfo {
    std::optional<std::string> kind;
    std::optional<std::string> itemID;
    bool operator==(const SentInfo&) const = default;
  };
  // The kind and entry of a sent message; absent when it was never recorded.
  std::optional<SentInfo> sentInfo(const std::string& guid);
  // The entry of a sent message; absent when unrecorded or without one.
  std::optional<std::string> itemIDForSentGUID(const std::string& guid);

  // The newest handled messages, newest first, without the pipeline's own
  // replies, repeats and empty messages.
  std::vector<Activity> recentActivity(int limit);
  // The newest captured messages, newest first.
  std::vector<RecentCapture> recentCaptures(int limit);

  // MARK: Item index

  // Inserts or updates the item's row with the given state. A row's
  // first-seen date, once set, stays; its origin and source guid stay.
  void upsertIndex(const PavItem& item, IndexRow::State state, Date firstSeen);
  // Marks a row's state; a missing row is no failure.
  void setIndexState(const std::string& id, IndexRow::State state);
  // The rows in any of the states, in no promised order.
  std::vector<IndexRow> indexRows(const std::vector<IndexRow::State>& states);
  std::optional<IndexRow> indexRow(const std::string& id);
  // Of the rows with the external identifier, the one first seen last.
  std::optional<IndexRow> indexRowByExternalID(const std::string& externalID);
  // Moves everything known about an item from `from` to `to`, in one
  // transaction: its index row (replacing a row already under `to` when
  // `from` is indexed), tags, sent messages, sent alerts, snoozes and list
  // numbers.
  void renameItemID(const std::string& from, const std::string& to);
  // Items first met outside the program after `since` that still exist,
  // oldest first.
  std::vector<IndexRow> externalItems(Date since);
  // Marks an item as created by the program from the message `sourceGUID`.
  void recordAppItem(const std::string& id, const std::optional<std::string>& externalID,
                     ItemKind kind, const std::string& title,
                     const std::optional<std::string>& sourceGUID);
  std::optional<std::string> itemIDForSourceGUID(const std::string& sourceGUID);
  std::int64_t indexCount();

  // MARK: Item tags

  // Replaces the item's tags (exact duplicates dropped).
  void setTags(const std::vector<std::string>& tags, const std::string& itemID);
  // In byte order of the texts.
  std::vector<std::string> tags(const std::string& itemID);
  // Every tagged item with its tags in byte order.
  std::map<std::string, std::vector<std::string>> allItemTags();
  // The items holding the lower-cased tag (compared exactly).
  std::set<std::string> itemIDsWithTag(const std::string& tag);

  // MARK: Alert bookkeeping

  bool alertSent(const std::string& itemID, Date fireAt);
  // Records a sent alert (the first record of a fire time stays) and forgets
  // records sent more than 30 days before `sentAt`.
  void recordAlert(const std::string& itemID, Date fireAt, Date sentAt, bool late);
  void addAlertSnooze(const std::string& itemID, Date at);
  // Forgets snoozes more than 48 hours before `after` and returns those
  // strictly later than it, in no promised order.
  std::vector<std::pair<std::string, Date>> alertSnoozes(Date after);

  // MARK: List context, undo log, corrections

  // Replaces the channel's numbered list.
  void setListContext(const std::vector<ListEntry>& entries, Date at, ConversationChannel channel);
  // Number `n` of the channel's list when that list was stored strictly less
  // than `ttl` seconds before `now`.
  std::optional<ListEntry> listEntry(std::int64_t n, Date now, double ttl,
                                     ConversationChannel channel);
  // Updates the last-modified date of every list line naming the entry.
  void touchListEntry(const std::string& itemID, const std::optional<Date>& lastModified);

  // Stores an undo record and keeps only the newest 50 of both channels.
  // Returns the new row's id.
  std::int64_t pushUndo(const std::string& action, const std::string& beforeJSON, Date at,
                        ConversationChannel channel);
  // Takes out the row with `id` (of either channel) or, without an id, the
  // channel's newest row: (action, undo record JSON). Absent when none.
  std::optional<std::pair<std::string, std::string>> popUndo(std::optional<std::int64_t> id,
                                                             ConversationChannel channel);
  // (id, undo record JSON) of the channel's newest rows, newest first.
  std::vector<std::pair<std::int64_t, std::string>> undoEntries(ConversationChannel channel,
                                                                int limit);

  void addCorrection(const Correction& correction, Date at);
  // The newest `limit` corrections, oldest first; rows with a kind word this
  // release does not know are skipped.
  std::vector<Correction> recentCorrections(int limit);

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
