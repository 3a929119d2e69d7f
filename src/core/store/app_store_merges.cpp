// Merge records ("entry_merges") and source images ("source_images").

#include "core/store/app_store_merges.hpp"

#include <algorithm>
#include <string_view>

#include "core/store/source_image_keys.hpp"

namespace pavisk {

namespace {

// Records which entry a message was merged into and which pictures it came with, and finds the
// picture an entry or note was read from. Pictures are stored under keys built from the message
// guid. A lookup goes the other way: it joins the source_guid of an entry to those keys, and the
// key it finds can be given to sourceImagePath for the path. Notes are looked up one at a time
// through a shared query, items through the batched sourceImageKeys.
std::optional<std::string> sourceImageKeyIn(Database& database, std::string_view table,
                                            std::string_view column, const DatabaseValue& id) {
  // An entry matches the key of its picture, or the key followed by "/" and a
  // line number for the later lines of a list read from that picture; the
  // earliest recorded picture when several match.
  const std::string sql =
      "SELECT s.guid FROM " + std::string(table) +
      " e JOIN source_images s\n  ON s.guid = e.source_guid OR substr(e.source_guid, 1, "
      "length(s.guid) + 1) = s.guid || '/'\nWHERE e." +
      std::string(column) + " = ?\nORDER BY s.rowid LIMIT 1";
  return database.read([&](Connection& db) {
    auto key = db.fetchOne(sql, {id}, [](const Row& row) { return row.text("guid"); });
    // The outer optional says whether a row came back, the inner one whether its column held text;
    // both absences become one nullopt.
    return key ? *key : std::nullopt;
  });
}

}  // namespace

void AppStoreMerges::recordMerge(const std::string& guid, const std::string& ref, Date at) {
  db_->write([&](Connection& db) {
    // A message has one merge at most: guid is the primary key, so merging it again replaces both
    // ref and merged_at.
    db.execute("INSERT OR REPLACE INTO entry_merges (guid, ref, merged_at) VALUES (?, ?, ?)",
               {guid, ref, at});
  });
}

std::optional<std::string> AppStoreMerges::mergedRef(const std::string& guid) {
  return db_->read([&](Connection& db) {
    auto ref = db.fetchOne("SELECT ref FROM entry_merges WHERE guid = ?", {guid},
                           [](const Row& row) { return row.text("ref"); });
    return ref ? *ref : std::nullopt;
  });
}

void AppStoreMerges::recordSourceImages(const std::string& guid,
                                        const std::vector<std::string>& paths) {
  if (paths.empty())
    return;
  db_->write([&](Connection& db) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // Three paths for guid "G" are stored as "G", "G#1" and "G#2". The first keeps the bare
      // guid, which imageMessagesMissingSource relies on to see that a message has its picture.
      const std::string key = i == 0 ? guid : guid + "#" + std::to_string(i);
      db.execute("INSERT OR REPLACE INTO source_images (guid, path) VALUES (?, ?)",
                 {key, paths[i]});
    }
  });
}

std::optional<std::string> AppStoreMerges::sourceImagePath(const std::string& key) {
  return db_->read([&](Connection& db) {
    // The match is exact, so the key must carry its "#1" but not the "/" and line number an entry
    // may add.
    auto path = db.fetchOne("SELECT path FROM source_images WHERE guid = ?", {key},
                            [](const Row& row) { return row.text("path"); });
    return path ? *path : std::nullopt;
  });
}

std::optional<std::string> AppStoreMerges::sourceImageKey(const std::string& itemID) {
  // A list of one keeps the matching rule in the batched query. The id is missing from the map
  // when the item has no source_guid or no picture matches it.
  auto keys = sourceImageKeys(*db_, {itemID});
  const auto found = keys.find(itemID);
  if (found == keys.end())
    return std::nullopt;
  return std::move(found->second);
}

std::map<std::string, std::string> sourceImageKeys(Database& database,
                                                   const std::vector<std::string>& itemIDs) {
  // Bound in batches well under SQLite's limit of arguments per statement.
  constexpr std::size_t kBatch = 500;
  std::map<std::string, std::string> keys;
  if (itemIDs.empty())
    return keys;
  database.read([&](Connection& db) {
    for (std::size_t first = 0; first < itemIDs.size(); first += kBatch) {
      // 1200 ids make batches of 500, 500 and 200.
      const std::size_t count = std::min(kBatch, itemIDs.size() - first);
      // The "/" in the comparison stops one key from matching as a mere prefix of another. For
      // source_guid "G#1/3", key "G#1" compares "G#1/" and matches, while key "G" compares "G#"
      // with "G/" and does not.
      std::string sql =
          "SELECT e.item_id, s.guid FROM item_index e JOIN source_images s\n  ON s.guid = "
          "e.source_guid OR substr(e.source_guid, 1, length(s.guid) + 1) = s.guid || '/'\n"
          "WHERE e.source_guid IS NOT NULL AND e.item_id IN (";
      Arguments arguments;
      arguments.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        // Placeholders and arguments grow together, so their counts agree in a short last batch
        // too.
        sql += i == 0 ? "?" : ", ?";
        arguments.emplace_back(itemIDs[first + i]);
      }
      // The emplace below keeps the first key it meets for an item, so this order decides which
      // picture wins.
      sql += ")\nORDER BY s.rowid";
      db.forEach(sql, arguments, [&](const Row& row) {
        const auto id = row.text("item_id");
        const auto key = row.text("guid");
        // The earliest recorded picture wins: later rows do not replace it.
        if (id && key)
          keys.emplace(*id, *key);
      });
    }
  });
  return keys;
}

std::optional<std::string> AppStoreMerges::sourceImageKey(int64_t noteID) {
  // Table and column names go into the SQL text, since placeholders can stand only for values.
  // Keep them literals; the note id is bound.
  return sourceImageKeyIn(*db_, "inbox", "id", noteID);
}

std::vector<std::string> AppStoreMerges::imageMessagesMissingSource(int limit) {
  return db_->read([&](Connection& db) {
    // Brackets are plain characters to LIKE in SQLite. NOT IN would match nothing if the subquery
    // gave a NULL, which the NOT NULL on source_images.guid rules out.
    return db.fetchAll(
        "SELECT guid FROM processed_messages\nWHERE command LIKE '[image]%' AND guid NOT IN "
        "(SELECT guid FROM source_images)\nORDER BY rowid DESC LIMIT ?",
        {limit}, [](const Row& row) { return row.text("guid").value_or(""); });
  });
}

}  // namespace pavisk
