// List context, undo log and corrections.

#include "core/store/app_store_conversation.hpp"

#include <algorithm>

#include "support/json.hpp"

namespace pavisk {

namespace {

// Rows of a numbered list written by one INSERT statement.
constexpr std::size_t kListContextRowsPerInsert = 50;

}  // namespace

// MARK: List context

void AppStoreConversation::setListContext(const std::vector<ListEntry>& entries, Date at,
                                          ConversationChannel channel) {
  // A long list is inserted many rows to a statement, in list order; the
  // rows left over one by one. The time and the channel are the same on
  // every row: written as text once, and only the rows' own values change
  // between the statements.
  constexpr std::size_t kColumns = 7;
  static const std::string insertOne =
      "INSERT INTO list_context (n, item_id, kind, created_at, last_modified, channel, "
      "occurrence_start) VALUES (?, ?, ?, ?, ?, ?, ?)";
  // insertOne already carries the first group of placeholders, so the loop adds 49 more: 50 rows
  // of 7 columns, 350 values to a statement.
  static const std::string insertMany = [] {
    std::string sql = insertOne;
    for (std::size_t i = 1; i < kListContextRowsPerInsert; ++i)
      sql += ", (?, ?, ?, ?, ?, ?, ?)";
    return sql;
  }();
  // Sets only the columns that differ from row to row; offsets 3 and 5 of each group, the time and
  // the channel, stay as rowsOf wrote them. The second row of a batch starts at index 7, so its
  // last_modified is index 11. The offsets follow the column order in insertOne.
  const auto fill = [&](Arguments& arguments, std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const ListEntry& entry = entries[first + i];
      arguments[i * kColumns] = entry.n;
      arguments[i * kColumns + 1] = entry.itemID;
      arguments[i * kColumns + 2] = entry.kind;
      arguments[i * kColumns + 4] = entry.lastModified;
      arguments[i * kColumns + 6] = entry.occurrenceStart;
    }
  };
  const DatabaseValue created(at);
  const DatabaseValue channelWord(rawValue(channel));
  const auto rowsOf = [&](std::size_t count) {
    Arguments arguments;
    arguments.reserve(count * kColumns);
    for (std::size_t i = 0; i < count; ++i)
      arguments.insert(arguments.end(), {0, "", "", created, nullptr, channelWord, nullptr});
    return arguments;
  };
  db_->write([&](Connection& db) {
    // The channel's old list goes in the same transaction that writes the new one, so a reader
    // sees one or the other and not a mix. Lists of other channels stay, and empty entries simply
    // clear this one.
    db.execute("DELETE FROM list_context WHERE channel = ?", {rawValue(channel)});
    std::size_t next = 0;
    if (entries.size() >= kListContextRowsPerInsert) {
      Arguments many = rowsOf(kListContextRowsPerInsert);
      // With 120 entries this runs at next = 0 and 50 and stops at 100, leaving 20 for the loop
      // below. next does not pass the size, so the unsigned subtraction cannot wrap.
      for (; entries.size() - next >= kListContextRowsPerInsert;
           next += kListContextRowsPerInsert) {
        fill(many, next, kListContextRowsPerInsert);
        db.execute(insertMany, many);
      }
    }
    // One argument list serves all remaining rows, since fill overwrites every value that belongs
    // to a single row.
    Arguments one = rowsOf(1);
    for (; next < entries.size(); ++next) {
      fill(one, next, 1);
      db.execute(insertOne, one);
    }
  });
}

std::optional<ListEntry> AppStoreConversation::listEntry(std::int64_t n, Date now, double ttl,
                                                         ConversationChannel channel) {
  return db_->read([&](Connection& db) {
    // The comparison is strict, so an entry exactly ttl old is no longer found. setListContext
    // gives all rows of a list the same created_at, so its numbers expire together.
    return db.fetchOne("SELECT * FROM list_context WHERE n = ? AND created_at > ? AND channel = ?",
                       {n, now.adding(-ttl), rawValue(channel)}, [](const Row& row) {
                         return ListEntry{row.integer("n").value_or(0),
                                          row.text("item_id").value_or(""),
                                          row.text("kind").value_or(""), row.date("last_modified"),
                                          row.date("occurrence_start")};
                       });
  });
}

// There is no channel condition: the item's date changes on each list that shows it, for all its
// occurrences. An absent date is stored as NULL.
void AppStoreConversation::touchListEntry(const std::string& itemID,
                                          const std::optional<Date>& lastModified) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE list_context SET last_modified = ? WHERE item_id = ?",
               {lastModified, itemID});
  });
}

void AppStoreConversation::replaceListEntry(const ListEntry& old, const ListEntry& replacement,
                                            ConversationChannel channel) {
  db_->write([&](Connection& db) {
    // IS is used because occurrence_start may be NULL: NULL = NULL is not true in SQL, while NULL
    // IS NULL is. n and created_at are left alone, so the replacement takes over the old number
    // and the list does not live any longer for it.
    db.execute(
        "UPDATE list_context SET item_id = ?, kind = ?, last_modified = ?, occurrence_start = ? "
        "WHERE channel = ? AND item_id = ? AND occurrence_start IS ?",
        {replacement.itemID, replacement.kind, replacement.lastModified,
         replacement.occurrenceStart, rawValue(channel), old.itemID, old.occurrenceStart});
  });
}

// Matches by item and occurrence only; the number, kind and date in `line` play no part. The
// result has the form relistEntry takes as its numbers.
std::vector<std::int64_t> AppStoreConversation::listNumbers(const ListEntry& line,
                                                            ConversationChannel channel) {
  return db_->read([&](Connection& db) {
    return db.fetchAll(
        "SELECT n FROM list_context WHERE channel = ? AND item_id = ? AND occurrence_start IS ? "
        "ORDER BY n",
        {rawValue(channel), line.itemID, line.occurrenceStart},
        [](const Row& row) { return row.integer("n").value_or(0); });
  });
}

// Matches by item id whatever the occurrence, unlike replaceListEntry. Without numbers it changes
// all the item's rows on the channel; with numbers only those rows, so an empty vector changes
// nothing.
void AppStoreConversation::relistEntry(const std::string& itemID, const ListEntry& replacement,
                                       ConversationChannel channel,
                                       const std::optional<std::vector<std::int64_t>>& numbers) {
  static const std::string update =
      "UPDATE list_context SET item_id = ?, kind = ?, last_modified = ?, occurrence_start = ? "
      "WHERE channel = ? AND item_id = ?";
  const Arguments arguments{replacement.itemID,       replacement.kind,
                            replacement.lastModified, replacement.occurrenceStart,
                            rawValue(channel),        itemID};
  db_->write([&](Connection& db) {
    if (!numbers) {
      db.execute(update, arguments);
      return;
    }
    for (const std::int64_t n : *numbers) {
      // Copied afresh for each number, so that n is always the seventh value; appending to one
      // shared list would pile the numbers up.
      Arguments one = arguments;
      one.emplace_back(n);
      db.execute(update + " AND n = ?", one);
    }
  });
}

// MARK: Undo log

std::int64_t AppStoreConversation::pushUndo(const std::string& action,
                                            const std::string& beforeJSON, Date at,
                                            ConversationChannel channel,
                                            const std::optional<UndoChange>& change) {
  // The entry, its change record and the trimming share one transaction, so an entry and its
  // record appear together.
  return db_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO undo_log (action, before_json, created_at, channel) VALUES (?, ?, ?, ?)",
        {action, beforeJSON, at, rawValue(channel)});
    // Read before the insert into undo_changes, which can replace the last inserted row id.
    const std::int64_t id = db.lastInsertRowID();
    if (change) {
      // An empty map is stored as NULL, which undoChangeOf reads as "{}" and so as an empty map
      // again.
      const std::optional<std::string> passed =
          change->passed.empty() ? std::nullopt
                                 : std::optional<std::string>(jsonText(Json(change->passed)));
      db.execute("INSERT INTO undo_changes (undo_id, saved, entries, passed) VALUES (?, ?, ?, ?)",
                 {id, change->saved, jsonText(Json(change->left)), passed});
    }
    // The 50 newest are counted over all channels together, so a push on one channel can drop the
    // oldest entry of another.
    db.execute(
        "DELETE FROM undo_log WHERE id NOT IN (SELECT id FROM undo_log ORDER BY id DESC LIMIT 50)");
    // A change older than every row left can no longer be taken back, and
    // no change that can be is older than it.
    db.execute("DELETE FROM undo_changes WHERE undo_id < (SELECT MIN(id) FROM undo_log)");
    return id;
  });
}

namespace {

// Reads a JSON object as reference to state and skips values that are not strings. Exceptions are
// left to undoChangeOf.
std::map<std::string, std::string> undoChangeStates(const std::string& text) {
  std::map<std::string, std::string> states;
  // Kept in a named variable because items() only refers to the value while the loop runs.
  const Json entries = parseJson(text);
  for (const auto& [ref, state] : entries.items()) {
    if (state.is_string())
      states[ref] = state.get<std::string>();
  }
  return states;
}

UndoChange undoChangeOf(const Row& row) {
  UndoChange change;
  // Read outside the try, so it is kept even when the JSON beside it cannot be read.
  change.saved = row.text("saved");
  try {
    change.left = undoChangeStates(row.text("entries").value_or("{}"));
    change.passed = undoChangeStates(row.text("passed").value_or("{}"));
  } catch (const std::exception&) {
    // An unreadable record names no entry: the change cannot be seen to stand.
    change.left = {{"", std::string(kUnknownEntryState)}};
    change.passed.clear();
  }
  return change;
}

}  // namespace

// Absent when the push carried no change, or once the record was withdrawn or trimmed. takeUndo
// leaves the record in place, so it can still be read after the entry itself was taken.
std::optional<UndoChange> AppStoreConversation::undoChange(std::int64_t undoID) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT saved, entries, passed FROM undo_changes WHERE undo_id = ?",
                       {undoID}, undoChangeOf);
  });
}

std::vector<UndoChange> AppStoreConversation::undoChangesAfter(std::int64_t undoID) {
  return db_->read([&](Connection& db) {
    // Strictly later changes, oldest first and not narrowed to a channel.
    return db.fetchAll(
        "SELECT saved, entries, passed FROM undo_changes WHERE undo_id > ? ORDER BY undo_id",
        {undoID}, undoChangeOf);
  });
}

// Removes the entry together with its change record, where takeUndo removes the entry alone.
void AppStoreConversation::withdrawUndo(std::int64_t id) {
  db_->write([&](Connection& db) {
    db.execute("DELETE FROM undo_log WHERE id = ?", {id});
    db.execute("DELETE FROM undo_changes WHERE undo_id = ?", {id});
  });
}

std::optional<std::pair<std::string, std::string>> AppStoreConversation::popUndo(
    std::optional<std::int64_t> id, ConversationChannel channel) {
  // The id, time and channel are dropped here, so a caller that may want putBackUndo has to use
  // takeUndo itself.
  auto row = takeUndo(id, channel);
  if (!row)
    return std::nullopt;
  return std::make_pair(std::move(row->action), std::move(row->beforeJSON));
}

std::optional<UndoLogRow> AppStoreConversation::takeUndo(
    std::optional<std::int64_t> id, ConversationChannel channel) {
  // Finding and deleting share one write transaction, so an entry is handed out once. A given id
  // is looked up whatever its channel; the channel counts only without an id, and then its newest
  // entry is taken.
  return db_->write([&](Connection& db) -> std::optional<UndoLogRow> {
    // The time and channel stay as the stored text, so putBackUndo can write them back without any
    // conversion.
    auto decode = [](const Row& row) {
      return UndoLogRow{row.integer("id").value_or(0), row.text("action").value_or(""),
                     row.text("before_json").value_or(""), row.text("created_at").value_or(""),
                     row.text("channel").value_or("")};
    };
    auto found =
        id ? db.fetchOne("SELECT * FROM undo_log WHERE id = ?", {*id}, decode)
           : db.fetchOne("SELECT * FROM undo_log WHERE channel = ? ORDER BY id DESC LIMIT 1",
                         {rawValue(channel)}, decode);
    if (!found)
      return std::nullopt;
    db.execute("DELETE FROM undo_log WHERE id = ?", {found->id});
    return found;
  });
}

void AppStoreConversation::putBackUndo(const UndoLogRow& row) {
  db_->write([&](Connection& db) {
    // Inserted under its old id, the entry regains its place in the newest-first order and meets
    // its change record again. The id must be free, and nothing is trimmed until the next
    // pushUndo.
    db.execute(
        "INSERT INTO undo_log (id, action, before_json, created_at, channel) VALUES (?, ?, ?, ?, "
        "?)",
        {row.id, row.action, row.beforeJSON, row.createdAt, row.channel});
  });
}

bool AppStoreConversation::rewriteUndo(std::int64_t id, ConversationChannel channel,
                                       const std::string& beforeJSON) {
  return db_->write([&](Connection& db) {
    db.execute("UPDATE undo_log SET before_json = ? WHERE id = ? AND channel = ?",
               {beforeJSON, id, rawValue(channel)});
    // False when the channel has no entry with this id, for instance because it was taken or
    // trimmed. SQLite counts matched rows, so writing the same text again still gives true.
    return db.changes() > 0;
  });
}

std::vector<std::pair<std::int64_t, std::string>> AppStoreConversation::undoEntries(
    ConversationChannel channel, int limit) {
  return db_->read([&](Connection& db) {
    // Only looks and removes nothing; the ids can be passed on to takeUndo or rewriteUndo.
    return db.fetchAll(
        "SELECT id, before_json FROM undo_log WHERE channel = ? ORDER BY id DESC LIMIT ?",
        {rawValue(channel), limit}, [](const Row& row) {
          return std::make_pair(row.integer("id").value_or(0),
                                row.text("before_json").value_or(""));
        });
  });
}

// MARK: Corrections

void AppStoreConversation::addCorrection(const Correction& correction, Date at) {
  db_->write([&](Connection& db) {
    // Both kinds are stored as their words, which recentCorrections turns back into kinds.
    db.execute(
        "INSERT INTO corrections (text, predicted, corrected, created_at) VALUES (?, ?, ?, ?)",
        {correction.text, rawValue(correction.predicted), rawValue(correction.corrected), at});
  });
}

std::vector<Correction> AppStoreConversation::recentCorrections(int limit) {
  auto rows = db_->read([&](Connection& db) {
    std::vector<Correction> corrections;
    db.forEach("SELECT * FROM corrections ORDER BY id DESC LIMIT ?", {limit}, [&](const Row& row) {
      const auto predicted = itemKindFromRawValue(row.text("predicted").value_or(""));
      const auto corrected = itemKindFromRawValue(row.text("corrected").value_or(""));
      // Leaves out just this row, whose word names no known kind. LIMIT has been applied by then,
      // so fewer than `limit` corrections may come back.
      if (!predicted || !corrected)
        return;
      corrections.push_back(Correction{row.text("text").value_or(""), *predicted, *corrected});
    });
    return corrections;
  });
  // The query has to run newest first for LIMIT to keep the latest ones, and the result is then
  // turned oldest first: of ids 7, 8, 9 with limit 2 it reads 9, 8 and returns 8, 9.
  std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace pavisk
