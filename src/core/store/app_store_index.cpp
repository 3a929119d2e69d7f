// The item index, item tags and alert bookkeeping.

#include "core/store/app_store_index.hpp"

#include <cmath>

#include "support/text.hpp"

namespace pavisk {

// MARK: Item index

namespace {

// Runs the SQL behind the item index, the tags and the alert and alarm records, turning rows into
// values on the way out. Methods that change item_index also note the item's id in an in-memory
// journal with its own mutex; a caller caching the index asks indexWritesSince what changed and
// reads those ids again. Tag, alert and alarm writes stay out of the journal. An alarm is taken by
// claimAlarm, may change hands through setAlarmPath, and leaves the chatAlarms list once
// recordAlert has stored the same item and instant.
IndexRow decodeIndexRow(const Row& row) {
  IndexRow index;
  index.itemID = row.text("item_id").value_or("");
  index.externalID = row.text("external_id");
  // A missing or unknown kind word reads as a reminder, so one odd row does not make the whole
  // reading fail. An unknown state below falls back to open in the same way.
  index.kind = itemKindFromRawValue(row.text("kind").value_or("")).value_or(ItemKind::reminder);
  index.title = row.text("title").value_or("");
  index.listName = row.text("list_name");
  index.due = row.date("due_at");
  index.start = row.date("start_at");
  index.end = row.date("end_at");
  index.completed = row.boolean("completed").value_or(false);
  index.lastModified = row.date("last_modified");
  index.origin = row.text("origin").value_or("external");
  index.state =
      indexRowStateFromRawValue(row.text("state").value_or("")).value_or(IndexRow::State::open);
  index.firstSeen = row.date("first_seen");
  return index;
}

}  // namespace

namespace {

// Inserts or updates one item's row; an update that would change nothing is
// not made.
void upsertIndexRowOn(Connection& db, const PavItem& item, IndexRow::State state, Date firstSeen) {
  // IS NOT compares nulls as values, so a date going from null to set counts as a change, where <>
  // would yield null and skip the update. A row without a first-seen date is also updated, which
  // lets COALESCE fill it in. Origin is written as 'external' on insert and is absent from the SET
  // list, so a row marked 'app' by recordAppItem stays so. A column added here belongs in the SET
  // list, the WHERE list and holds().
  db.execute(
      "INSERT INTO item_index (item_id, external_id, kind, title, list_name, due_at, start_at, "
      "end_at, completed, last_modified, origin, state, first_seen)\nVALUES (?, ?, ?, ?, ?, ?, "
      "?, "
      "?, ?, ?, 'external', ?, ?)\nON CONFLICT(item_id) DO UPDATE SET external_id = "
      "excluded.external_id, kind = excluded.kind, title = excluded.title, list_name = "
      "excluded.list_name, due_at = excluded.due_at, start_at = excluded.start_at, end_at = "
      "excluded.end_at, completed = excluded.completed, last_modified = excluded.last_modified, "
      "state = excluded.state, first_seen = COALESCE(item_index.first_seen, excluded.first_seen)\n"
      "WHERE item_index.external_id IS NOT excluded.external_id OR item_index.kind IS NOT "
      "excluded.kind OR item_index.title IS NOT excluded.title OR item_index.list_name IS NOT "
      "excluded.list_name OR item_index.due_at IS NOT excluded.due_at OR item_index.start_at IS "
      "NOT excluded.start_at OR item_index.end_at IS NOT excluded.end_at OR item_index.completed "
      "IS NOT excluded.completed OR item_index.last_modified IS NOT excluded.last_modified OR "
      "item_index.state IS NOT excluded.state OR item_index.first_seen IS NULL",
      {item.id, item.externalID, rawValue(item.kind), item.title, item.listName, item.due,
       item.start, item.end, item.completed, item.lastModified, rawValue(state), firstSeen});
}

}  // namespace

// Takes the journal's mutex itself, so it must not be called with that mutex held. The revision
// and the queue move together under the lock; indexWritesSince derives positions from the two.
void AppStoreIndex::noteIndexWrite(const std::string& itemID) {
  std::lock_guard lock(journal_->mutex);
  ++journal_->revision;
  journal_->itemIDs.push_back(itemID);
  // Dropping one id per extra write keeps the queue at the smaller of the revision and 4096.
  if (journal_->itemIDs.size() > WriteJournal::kept)
    journal_->itemIDs.pop_front();
}

AppStoreIndex::IndexWrites AppStoreIndex::indexWritesSince(std::uint64_t revision) const {
  std::lock_guard lock(journal_->mutex);
  IndexWrites writes;
  writes.revision = journal_->revision;
  // The revision just before the oldest kept id. After 5000 writes with 4096 ids kept this is 904:
  // asking from 904 gives all 4096 ids, while asking from 903 would miss write 904 and gets none.
  const std::uint64_t oldestKept = journal_->revision - journal_->itemIDs.size();
  // A revision ahead of the count cannot be answered either. The caller still receives the current
  // revision, to ask from after reading the whole index.
  if (revision > journal_->revision || revision < oldestKept)
    return writes;
  // With 5000 writes and 904 as the oldest, asking from 4998 starts at offset 4094 and yields the
  // last two ids. Asking from 5000 yields an empty list, which means nothing changed and differs
  // from an absent one.
  const auto first = journal_->itemIDs.begin() + static_cast<std::ptrdiff_t>(revision - oldestKept);
  writes.itemIDs.emplace(first, journal_->itemIDs.end());
  return writes;
}

std::uint64_t AppStoreIndex::indexRevision() const {
  std::lock_guard lock(journal_->mutex);
  return journal_->revision;
}

void AppStoreIndex::upsertIndex(const PavItem& item, IndexRow::State state, Date firstSeen) {
  db_->write([&](Connection& db) {
    // The write is noted even when the upsert finds nothing to change, so callers that check
    // holds() first spare readers a needless second look.
    noteIndexWrite(item.id);
    upsertIndexRowOn(db, item, state, firstSeen);
  });
}

bool AppStoreIndex::sameStoredDate(const std::optional<Date>& a, const std::optional<Date>& b) {
  if (!a || !b)
    return a.has_value() == b.has_value();
  // formatDatabaseDate's rounding: equal texts exactly when equal milliseconds.
  return std::round(a->secondsSince1970() * 1000.0) == std::round(b->secondsSince1970() * 1000.0);
}

bool AppStoreIndex::holds(const IndexRow& row, const PavItem& item, IndexRow::State state) {
  const auto same = &AppStoreIndex::sameStoredDate;
  // Mirrors the WHERE list of the upsert, including its rule that a row without a first-seen date
  // needs writing. Origin is left out because the upsert does not alter it on an existing row.
  return row.itemID == item.id && row.externalID == item.externalID && row.kind == item.kind &&
         row.title == item.title && row.listName == item.listName && same(row.due, item.due) &&
         same(row.start, item.start) && same(row.end, item.end) &&
         row.completed == item.completed && same(row.lastModified, item.lastModified) &&
         row.state == state && row.firstSeen.has_value();
}

void AppStoreIndex::upsertIndexRows(const std::vector<const PavItem*>& items,
                                    IndexRow::State state, Date firstSeen) {
  if (items.empty())
    return;
  db_->write([&](Connection& db) {
    // Each item is noted, changed or not. A batch of 5000 therefore pushes out its own first 904
    // ids, and a reader that asks from before the batch is told to read the whole index. The
    // pointers must not be null.
    for (const PavItem* item : items) {
      noteIndexWrite(item->id);
      upsertIndexRowOn(db, *item, state, firstSeen);
    }
  });
}

void AppStoreIndex::setIndexState(const std::string& id, IndexRow::State state) {
  db_->write([&](Connection& db) {
    noteIndexWrite(id);
    db.execute("UPDATE item_index SET state = ? WHERE item_id = ?", {rawValue(state), id});
  });
}

std::vector<IndexRow> AppStoreIndex::indexRows(const std::vector<IndexRow::State>& states) {
  // No states can match no row, so the database is not asked.
  if (states.empty())
    return {};
  std::string sql = "SELECT * FROM item_index WHERE state IN (";
  Arguments arguments;
  for (std::size_t i = 0; i < states.size(); ++i) {
    // Three states give IN (?,?,?); only placeholders enter the text, and the state words are
    // bound in the same order.
    sql += i == 0 ? "?" : ",?";
    arguments.emplace_back(rawValue(states[i]));
  }
  sql += ")";
  return db_->read([&](Connection& db) { return db.fetchAll(sql, arguments, decodeIndexRow); });
}

std::optional<IndexRow> AppStoreIndex::indexRow(const std::string& id) {
  return db_->read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM item_index WHERE item_id = ?", {id}, decodeIndexRow);
  });
}

std::vector<IndexRow> AppStoreIndex::indexRowsWithIDs(const std::vector<std::string>& ids) {
  if (ids.empty())
    return {};
  return db_->read([&](Connection& db) {
    std::vector<IndexRow> rows;
    // Unknown ids are left out and a repeated id gives its row twice, so match results by itemID
    // and not by position.
    for (const std::string& id : ids) {
      if (auto row = db.fetchOne("SELECT * FROM item_index WHERE item_id = ?", {id}, decodeIndexRow))
        rows.push_back(std::move(*row));
    }
    return rows;
  });
}

std::optional<IndexRow> AppStoreIndex::indexRowByExternalID(const std::string& externalID) {
  return db_->read([&](Connection& db) {
    // fetchOne takes the first row of the descending order. SQLite sorts nulls lowest, so a row
    // without a first-seen date is chosen only when no dated one exists.
    return db.fetchOne("SELECT * FROM item_index WHERE external_id = ? ORDER BY first_seen DESC",
                       {externalID}, decodeIndexRow);
  });
}

void AppStoreIndex::renameItemID(const std::string& from, const std::string& to) {
  db_->write([&](Connection& db) {
    // Both ids are noted because both rows change: a reader finds the old one gone and the new one
    // filled.
    noteIndexWrite(from);
    noteIndexWrite(to);
    const Arguments newThenOld = {to, from};
    // The row under the new id has to go first, since item_id is unique and the update would
    // otherwise collide. The EXISTS test spares it when the old id has no row to take its place.
    db.execute(
        "DELETE FROM item_index WHERE item_id = ? AND EXISTS (SELECT 1 FROM item_index WHERE "
        "item_id = ?)",
        newThenOld);
    db.execute("UPDATE item_index SET item_id = ? WHERE item_id = ?", newThenOld);
    // OR IGNORE passes over a tag the new id already has, where a plain update would fail and undo
    // the whole move. The passed-over row keeps the old id. The fired alarms below are treated the
    // same way.
    db.execute("UPDATE OR IGNORE item_tags SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE sent_messages SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE sent_alerts SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE alert_snoozes SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE OR IGNORE fired_alarms SET item_id = ? WHERE item_id = ?", newThenOld);
    db.execute("UPDATE list_context SET item_id = ? WHERE item_id = ?", newThenOld);
  });
}

std::vector<IndexRow> AppStoreIndex::externalItems(Date since) {
  return db_->read([&](Connection& db) {
    // The comparison is strict and a null first-seen date never satisfies it, so such rows are
    // left out.
    return db.fetchAll(
        "SELECT * FROM item_index WHERE origin = 'external' AND first_seen > ? AND state IN "
        "('open', 'outside')\nORDER BY first_seen",
        {since}, decodeIndexRow);
  });
}

void AppStoreIndex::recordAppItem(const std::string& id,
                                  const std::optional<std::string>& externalID, ItemKind kind,
                                  const std::string& title,
                                  const std::optional<std::string>& sourceGUID) {
  const Date now = clock_->now();
  db_->write([&](Connection& db) {
    noteIndexWrite(id);
    // On an existing row only origin and source guid change; title, kind and first-seen date stay.
    // As upsertIndex leaves those two columns alone, the two calls may come in either order and
    // the item still ends up marked 'app'.
    db.execute(
        "INSERT INTO item_index (item_id, external_id, kind, title, origin, source_guid, "
        "first_seen)\nVALUES (?, ?, ?, ?, 'app', ?, ?)\nON CONFLICT(item_id) DO UPDATE SET origin "
        "= 'app', source_guid = excluded.source_guid",
        {id, externalID, rawValue(kind), title, sourceGUID, now});
  });
}

std::optional<std::string> AppStoreIndex::itemIDForSourceGUID(const std::string& sourceGUID) {
  return db_->read([&](Connection& db) {
    // The result is an optional within an optional: the outer one is absent without a row, the
    // inner one when the column is null. value_or folds both into a plain absent.
    return db
        .fetchOne("SELECT item_id FROM item_index WHERE source_guid = ?", {sourceGUID},
                  [](const Row& row) { return row.text("item_id"); })
        .value_or(std::nullopt);
  });
}

std::int64_t AppStoreIndex::indexCount() {
  return db_->read([](Connection& db) {
    return db
        .fetchOne("SELECT COUNT(*) FROM item_index", {},
                  [](const Row& row) { return row.integerAt(0).value_or(0); })
        .value_or(0);
  });
}

// MARK: Item tags

void AppStoreIndex::setTags(const std::vector<std::string>& tags, const std::string& itemID) {
  // Only exact duplicates collapse, so "Work" and "work" remain two tags.
  const std::set<std::string> distinct(tags.begin(), tags.end());
  db_->write([&](Connection& db) {
    // Deleting and inserting in one transaction keeps readers from seeing the item half tagged. An
    // empty list simply clears its tags.
    db.execute("DELETE FROM item_tags WHERE item_id = ?", {itemID});
    for (const auto& tag : distinct) {
      db.execute("INSERT INTO item_tags (item_id, tag) VALUES (?, ?)", {itemID, tag});
    }
  });
}

std::vector<std::string> AppStoreIndex::tags(const std::string& itemID) {
  return db_->read([&](Connection& db) {
    return db.fetchAll("SELECT tag FROM item_tags WHERE item_id = ? ORDER BY tag", {itemID},
                       [](const Row& row) { return row.text("tag").value_or(""); });
  });
}

std::map<std::string, std::vector<std::string>> AppStoreIndex::allItemTags() {
  return db_->read([](Connection& db) {
    std::map<std::string, std::vector<std::string>> result;
    // Sorting the whole table by tag means each item's list is appended to in order and needs no
    // sorting of its own.
    db.forEach("SELECT item_id, tag FROM item_tags ORDER BY tag", {}, [&](const Row& row) {
      result[row.text("item_id").value_or("")].push_back(row.text("tag").value_or(""));
    });
    return result;
  });
}

std::set<std::string> AppStoreIndex::itemIDsWithTag(const std::string& tag) {
  // Only the text asked for is lowered: "Work" finds rows stored as "work", so a tag meant to be
  // found here must be stored in lower case.
  const std::string lower = text::lowercased(tag);
  return db_->read([&](Connection& db) {
    std::set<std::string> ids;
    db.forEach("SELECT item_id FROM item_tags WHERE tag = ?", {lower},
               [&](const Row& row) { ids.insert(row.text("item_id").value_or("")); });
    return ids;
  });
}

// MARK: Alert bookkeeping

bool AppStoreIndex::alertSent(const std::string& itemID, Date fireAt) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT EXISTS(SELECT 1 FROM sent_alerts WHERE item_id = ? AND fire_at = ?)",
                  {itemID, fireAt}, [](const Row& row) { return row.booleanAt(0).value_or(false); })
        .value_or(false);
  });
}

void AppStoreIndex::recordAlert(const std::string& itemID, Date fireAt, Date sentAt, bool late) {
  db_->write([&](Connection& db) {
    db.execute(
        "INSERT OR IGNORE INTO sent_alerts (item_id, fire_at, sent_at, late) VALUES (?, ?, ?, ?)",
        {itemID, fireAt, sentAt, late});
    // 2,592,000 seconds are 30 days of 86,400. The limit counts from sentAt, so a record just
    // inserted with that time is kept.
    db.execute("DELETE FROM sent_alerts WHERE sent_at < ?", {sentAt.adding(-2'592'000)});
  });
}

void AppStoreIndex::addAlertSnooze(const std::string& itemID, Date at) {
  db_->write([&](Connection& db) {
    db.execute("INSERT OR IGNORE INTO alert_snoozes (item_id, fire_at) VALUES (?, ?)",
               {itemID, at});
  });
}

std::vector<std::pair<std::string, Date>> AppStoreIndex::alertSnoozes(Date after) {
  // A write, although it returns rows, because it deletes old ones first.
  return db_->write([&](Connection& db) {
    // Snoozes from the last 48 hours (172,800 seconds) before the given time stay stored without
    // being returned, so a later call with an earlier time can still find them.
    db.execute("DELETE FROM alert_snoozes WHERE fire_at < ?", {after.adding(-172'800)});
    std::vector<std::pair<std::string, Date>> result;
    db.forEach("SELECT * FROM alert_snoozes WHERE fire_at > ?", {after}, [&](const Row& row) {
      if (auto fireAt = row.date("fire_at")) {
        result.emplace_back(row.text("item_id").value_or(""), *fireAt);
      }
    });
    return result;
  });
}

// MARK: Alarms of the items

std::optional<AlarmPath> AppStoreIndex::alarmPath(const std::string& itemID, Date fireAt) {
  const auto text = db_->read([&](Connection& db) {
    return db.fetchOne("SELECT path FROM fired_alarms WHERE item_id = ? AND fire_at = ?",
                       {itemID, fireAt},
                       [](const Row& row) { return row.text("path").value_or(""); });
  });
  // Absent means that no claim row exists; a row with a null path still counts as a claim.
  if (!text)
    return std::nullopt;
  // A way this release does not know still holds the alarm.
  return alarmPathFromRawValue(*text).value_or(AlarmPath::desktop);
}

bool AppStoreIndex::claimAlarm(const std::string& itemID, Date fireAt, AlarmPath path, Date at,
                               bool late) {
  return db_->write([&](Connection& db) {
    // The insert is itself the test for an earlier claim, so no other writer can slip in between
    // checking and taking.
    db.execute(
        "INSERT OR IGNORE INTO fired_alarms (item_id, fire_at, path, fired_at, late) VALUES (?, ?, "
        "?, ?, ?)",
        {itemID, fireAt, std::string(rawValue(path)), at, late});
    // Must be read before the delete below, which would replace the count. It is 1 when the row
    // was inserted and 0 when an earlier claim made the insert do nothing.
    const bool taken = db.changes() > 0;
    db.execute("DELETE FROM fired_alarms WHERE fired_at < ?", {at.adding(-2'592'000)});
    return taken;
  });
}

void AppStoreIndex::setAlarmPath(const std::string& itemID, Date fireAt, AlarmPath path) {
  db_->write([&](Connection& db) {
    // The claim's own time and late mark stay, and without a claim nothing is updated, so this
    // cannot take an alarm by itself.
    db.execute("UPDATE fired_alarms SET path = ? WHERE item_id = ? AND fire_at = ?",
               {std::string(rawValue(path)), itemID, fireAt});
  });
}

std::vector<std::pair<std::string, Date>> AppStoreIndex::chatAlarms(Date after) {
  return db_->read([&](Connection& db) {
    std::vector<std::pair<std::string, Date>> result;
    // Item and instant must both match for a sent alert to remove an alarm from the list. An alarm
    // that failed to go out has no such record and is returned again on the next call with the
    // same bound, while its claim is kept.
    db.forEach(
        "SELECT item_id, fire_at FROM fired_alarms AS f WHERE path = 'chat' AND fire_at > ? AND "
        "NOT EXISTS (SELECT 1 FROM sent_alerts AS s WHERE s.item_id = f.item_id AND s.fire_at = "
        "f.fire_at)\nORDER BY fire_at",
        {after}, [&](const Row& row) {
          if (auto fireAt = row.date("fire_at"))
            result.emplace_back(row.text("item_id").value_or(""), *fireAt);
        });
    return result;
  });
}

}  // namespace pavisk
