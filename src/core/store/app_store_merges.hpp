#pragma once

// Where captured entries came from, in the app database: follow-up merges
// ("entry_merges": the entry a message was merged into) and source images
// ("source_images": the picture a message's entries were read from).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/database.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreMerges {
 public:
  // `db` must outlive the tables.
  explicit AppStoreMerges(Database& db) : db_(&db) {}

  void recordMerge(const std::string& guid, const std::string& ref, Date at);
  std::optional<std::string> mergedRef(const std::string& guid);
  // Keys guid, guid + "#1", guid + "#2", ... for the paths in order.
  void recordSourceImages(const std::string& guid, const std::vector<std::string>& paths);
  std::optional<std::string> sourceImagePath(const std::string& key);
  std::optional<std::string> sourceImageKey(const std::string& itemID);
  std::optional<std::string> sourceImageKey(int64_t noteID);
  std::vector<std::string> imageMessagesMissingSource(int limit);

 private:
  Database* db_;
};

}  // namespace pavisk
