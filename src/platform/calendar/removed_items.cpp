/*
 * Keeps and hands back copies of removed items, each copy being a pair of files named after the
 * item's identifier. Every path comes from one identifier check, and a pair counts as a copy only
 * through its JSON record, so the record is written last and deleted first. Looking a copy up
 * reads the record, then the item's bytes, and a successful keep ends by trimming the oldest
 * pairs.
 */
#include "platform/calendar/removed_items.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "support/core_log.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostRemovedCopyBytes = 16 * 1024 * 1024;

// The calendar folder as a copy names it: absolute and normal, so that two
// spellings of one folder agree.
std::string removedCopyRoot(const fs::path& root) {
  // Normalising works on the text alone: "/data/x/../cal" becomes "/data/cal", while symbolic
  // links stay unresolved. If no absolute path can be formed, the path as given is normalised.
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  return (ec ? root : absolute).lexically_normal().string();
}

}  // namespace

RemovedItems::RemovedItems(fs::path folder, fs::path root)
    : folder_(std::move(folder)), root_(removedCopyRoot(root)) {}

std::optional<fs::path> RemovedItems::fileOf(const std::string& identifier,
                                             const char* extension) const {
  // The identifier becomes a file name, so dots and slashes are refused: "../a" cannot lead out of
  // the folder. At most 127 characters pass, which leaves room for the extension.
  const bool plain =
      !identifier.empty() && identifier.size() < 128 &&
      std::all_of(identifier.begin(), identifier.end(), [](char c) {
        // The cast matters because isalnum is undefined for negative char values, which non-ASCII
        // bytes can be.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
      });
  // An empty folder turns keeping, finding and forgetting into no-ops through this one test.
  if (folder_.empty() || !plain) {
    return std::nullopt;
  }
  return folder_ / (identifier + extension);
}

void RemovedItems::keep(const std::string& identifier, const Copy& copy) {
  const std::optional<fs::path> item = fileOf(identifier, ".ics");
  const std::optional<fs::path> where = fileOf(identifier, ".json");
  if (!item || !where) {
    return;
  }
  try {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    nlohmann::json record = {{"root", root_},
                             {"file", copy.file},
                             {"uid", copy.uid},
                             {"kind", copy.kind == EntityType::reminder ? "reminder" : "event"}};
    if (copy.mode) {
      // Only permission bits are stored, without the file type: 0100644 becomes 0644, written in
      // the JSON as decimal 420.
      record["mode"] = static_cast<unsigned>(*copy.mode & 07777);
    }
    // The item first: a record names a copy that is there.
    writeFileAtomically(*item, copy.bytes, 0600);
    writeFileAtomically(*where, record.dump() + "\n", 0600);
  } catch (const std::exception& e) {
    CoreLog::record("Keeping a copy of the removed item " + identifier, calendarStoreLog(), e);
    return;
  }
  trim();
}

std::optional<RemovedItems::Copy> RemovedItems::find(const std::string& identifier) const {
  const std::optional<fs::path> item = fileOf(identifier, ".ics");
  const std::optional<fs::path> where = fileOf(identifier, ".json");
  if (!item || !where) {
    return std::nullopt;
  }
  std::error_code ec;
  std::optional<std::string> recordText = readFileUpTo(*where, 64 * 1024, ec);
  if (!recordText) {
    return std::nullopt;
  }
  // With exceptions off, malformed text gives a discarded value, which is no object, so every
  // field below is absent and the lookup ends empty.
  const nlohmann::json record = nlohmann::json::parse(*recordText, nullptr, false);
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!record.is_object() || !record.contains(key) || !record[key].is_string()) {
      return std::nullopt;
    }
    return record[key].get<std::string>();
  };
  const std::optional<std::string> root = text("root");
  const std::optional<std::string> file = text("file");
  const std::optional<std::string> uid = text("uid");
  const std::optional<std::string> kind = text("kind");
  if (!root || *root != root_ || !file || !uid || !kind) {
    return std::nullopt;
  }
  std::optional<std::string> bytes = readFileUpTo(*item, kMostRemovedCopyBytes, ec);
  if (!bytes) {
    return std::nullopt;
  }
  std::optional<mode_t> mode;
  if (record.contains("mode") && record["mode"].is_number_unsigned()) {
    mode = static_cast<mode_t>(record["mode"].get<unsigned>() & 07777);
  }
  // Any kind other than "reminder" is read as an event.
  return Copy{*file, *uid, *kind == "reminder" ? EntityType::reminder : EntityType::event,
              std::move(*bytes), mode};
}

void RemovedItems::forget(const std::string& identifier) {
  for (const char* extension : {".json", ".ics"}) {
    if (const std::optional<fs::path> file = fileOf(identifier, extension)) {
      // Removing a file that is not there sets no error, so forgetting an unknown identifier logs
      // nothing.
      std::error_code ec;
      fs::remove(*file, ec);
      if (ec) {
        CoreLog::record("Dropping the copy " + file->string(), calendarStoreLog(), ec.message());
      }
    }
  }
}

void RemovedItems::trim() {
  std::vector<std::pair<fs::file_time_type, std::string>> records;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") {
      continue;
    }
    // A separate error code keeps one unreadable time from ending the loop, which stops once ec is
    // set.
    std::error_code timeError;
    const fs::file_time_type written = it->last_write_time(timeError);
    if (!timeError) {
      records.emplace_back(written, it->path().stem().string());
    }
  }
  if (records.size() <= kMostRemovedItemsKept) {
    return;
  }
  std::sort(records.begin(), records.end());
  // Sorted oldest first, so with 203 records and a limit of 200, indexes 0 to 2 are dropped.
  for (std::size_t i = 0; i + kMostRemovedItemsKept < records.size(); ++i) {
    forget(records[i].second);
  }
}

}  // namespace pavisk::calendar_detail
