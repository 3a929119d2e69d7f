#pragma once

// What a conversation with the program remembers in the app database: the
// numbered list last shown on each channel ("list_context"), the undo log
// ("undo_log") and the classifier corrections ("corrections").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/conversation_channel.hpp"
#include "core/store/database.hpp"
#include "core/store/list_entry.hpp"
#include "model/correction.hpp"
#include "support/date.hpp"

namespace pavisk {

// What one change left of the entries it touched, kept beside its undo row:
// each entry by its reference text with the state the change left it in (a
// fingerprint the engine makes; empty when the change left the entry gone),
// and the entry that a message saved with the change (made, or saved again),
// when it saved one. A change that is no change of what messages saved (an
// emphasis, the snooze of an alarm) keeps in `passed` the state each entry
// was in before it: a change that left an entry so still stands when this
// one moved it on.
struct UndoChange {
  std::optional<std::string> saved;
  std::map<std::string, std::string> left;
  std::map<std::string, std::string> passed = {};
  bool operator==(const UndoChange&) const = default;
};
// A state no entry is ever in: what a change left of an entry that could not
// be read, or of every entry when its record cannot be read.
inline constexpr std::string_view kUnknownEntryState = "?";

// One row of the undo log, whole.
struct UndoLogRow {
  std::int64_t id = 0;
  std::string action;
  std::string beforeJSON;
  std::string createdAt;  // as stored
  std::string channel;
};

class AppStoreConversation {
 public:
  using ListEntry = pavisk::ListEntry;

  // `db` must outlive the tables.
  explicit AppStoreConversation(Database& db) : db_(&db) {}

  // MARK: List context

  // Replaces the channel's numbered list.
  void setListContext(const std::vector<ListEntry>& entries, Date at, ConversationChannel channel);
  // Number `n` of the channel's list when that list was stored strictly less
  // than `ttl` seconds before `now`.
  std::optional<ListEntry> listEntry(std::int64_t n, Date now, double ttl,
                                     ConversationChannel channel);
  // Updates the last-modified date of every list line naming the entry.
  void touchListEntry(const std::string& itemID, const std::optional<Date>& lastModified);
  // The channel's list lines that name `old`'s entry and occurrence name
  // `replacement`'s instead (its entry, kind, last-modified date and
  // occurrence); their numbers and the list's time stay.
  void replaceListEntry(const ListEntry& old, const ListEntry& replacement,
                        ConversationChannel channel);
  // The numbers of the channel's list lines that name `line`'s entry and
  // occurrence, in ascending order.
  std::vector<std::int64_t> listNumbers(const ListEntry& line, ConversationChannel channel);
  // The channel's list lines that name the entry `itemID` (in any
  // occurrence), or of them only those numbered in `numbers` when given, name
  // `replacement`'s entry instead, as replaceListEntry does.
  void relistEntry(const std::string& itemID, const ListEntry& replacement,
                   ConversationChannel channel,
                   const std::optional<std::vector<std::int64_t>>& numbers);

  // MARK: Undo log

  // Stores an undo record, with what its change left when given, and keeps
  // only the newest 50 rows of both channels (and the changes of rows from
  // the oldest one kept on). Returns the new row's id.
  std::int64_t pushUndo(const std::string& action, const std::string& beforeJSON, Date at,
                        ConversationChannel channel,
                        const std::optional<UndoChange>& change = std::nullopt);
  // What the change of row `undoID` left; absent for a row written without
  // it (by an earlier release) or whose change is no longer kept.
  std::optional<UndoChange> undoChange(std::int64_t undoID);
  // The changes kept of the rows written after row `undoID` (whether those
  // rows are still in the log or were taken out since), oldest first.
  std::vector<UndoChange> undoChangesAfter(std::int64_t undoID);
  // Takes out row `id` with its change, for a change whose row gives way to
  // another row of the same change.
  void withdrawUndo(std::int64_t id);
  // Takes out the row with `id` (of either channel) or, without an id, the
  // channel's newest row: (action, undo record JSON). Absent when none.
  std::optional<std::pair<std::string, std::string>> popUndo(std::optional<std::int64_t> id,
                                                             ConversationChannel channel);
  // popUndo's row, whole, for a caller that may put it back.
  std::optional<UndoLogRow> takeUndo(std::optional<std::int64_t> id, ConversationChannel channel);
  // Puts a taken row back as it was, under its own id (a reversal that
  // failed, to be tried again).
  void putBackUndo(const UndoLogRow& row);
  // Writes `beforeJSON` as the record of the channel's row `id`, which keeps
  // its id, action and time, so its place in the log: for a mark that a later
  // change puts on an earlier row. False when the channel has no such row.
  bool rewriteUndo(std::int64_t id, ConversationChannel channel, const std::string& beforeJSON);
  // (id, undo record JSON) of the channel's newest rows, newest first.
  std::vector<std::pair<std::int64_t, std::string>> undoEntries(ConversationChannel channel,
                                                                int limit);

  // MARK: Corrections

  void addCorrection(const Correction& correction, Date at);
  // The newest `limit` corrections, oldest first; rows with a kind word this
  // release does not know are skipped.
  std::vector<Correction> recentCorrections(int limit);

 private:
  Database* db_;
};

}  // namespace pavisk
