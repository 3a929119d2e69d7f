#include "platform/calendar/item_files.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "support/core_log.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/item_components.hpp"
#include "platform/calendar/item_writer.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// "<what> <folder>: <cause>.": the folder the file system refused and why,
// never the name of a file the store writes on the way.
[[noreturn]] void failIn(const std::string& what, const fs::path& folder, const std::exception& e) {
  throw CalendarStoreError(CalendarStoreErrorCode::io,
                           what + " " + folder.string() + ": " + fileSystemCause(e) + ".");
}

// Removes a file, saying whether it went.
bool discard(const fs::path& path) {
  try {
    removeFileDurably(path);
    return true;
  } catch (const std::exception& e) {
    CoreLog::record("Removing " + path.filename().string(), calendarStoreLog(), e);
    return false;
  }
}

// "<account>/<collection>/<name>.ics" and nothing else: a move record may
// name only item files inside the folder.
bool isItemPath(const std::string& rel) {
  fs::path p(rel);
  std::vector<std::string> parts;
  for (const fs::path& part : p) {
    parts.push_back(part.string());
  }
  // "<account>/<collection>/<name>.ics" or "<collection>/<name>.ics".
  return (parts.size() == 3 || parts.size() == 2) && !p.is_absolute() &&
         std::none_of(parts.begin(), parts.end(),
                      [](const std::string& s) { return s.empty() || s.front() == '.'; }) &&
         isItemFileName(parts.back());
}

// The document at `rel` when it holds the item `uid`.
std::optional<ics::Component> documentWith(const fs::path& root, const std::string& rel,
                                           const std::string& uid) {
  std::optional<std::string> text = readSmallFile(root / rel);
  std::optional<ics::Component> doc = text ? ics::parse(*text) : std::nullopt;
  if (doc) {
    nameItems(*doc, fileStemOf(rel));
  }
  if (!doc || masterOf(*doc, uid) == nullptr) {
    return std::nullopt;
  }
  return doc;
}

// Takes the item `uid` out of the file at `rel`: rewritten without it, or
// removed when nothing else is in it.
void removeItemFromFile(const fs::path& root, const std::string& rel, ics::Component doc,
                        const std::string& uid) {
  removeItem(doc, uid);
  if (holdsItems(doc)) {
    writeFileAtomically(root / rel, ics::serialize(doc));
  } else {
    removeFileDurably(root / rel);
  }
}

// Finishes the move a record describes: the item is left in one file, the
// new one when the old can be changed, else the old one.
void finishMove(const fs::path& root, const fs::path& record) {
  std::optional<std::string> text = readSmallFile(record);
  Json j = text ? Json::parse(*text, nullptr, false) : Json();
  std::string where = record.parent_path().filename().string() + "/" + record.filename().string();
  if (!j.is_object() || !j.contains("uid") || !j["uid"].is_string() || !j.contains("from") ||
      !j["from"].is_string() || !j.contains("to") || !j["to"].is_string()) {
    CoreLog::record("Reading the move record " + where, calendarStoreLog(), "not a move record");
    discard(record);
    return;
  }
  std::string uid = j["uid"].get<std::string>();
  std::string from = j["from"].get<std::string>();
  std::string to = j["to"].get<std::string>();
  if (!isItemPath(from) || !isItemPath(to) || root / collectionOf(to) != record.parent_path()) {
    CoreLog::record("Reading the move record " + where, calendarStoreLog(),
                    "it names files outside its collection");
    discard(record);
    return;
  }
  std::optional<ics::Component> moved = documentWith(root, to, uid);
  std::optional<ics::Component> old = moved ? documentWith(root, from, uid) : std::nullopt;
  if (old) {
    try {
      removeItemFromFile(root, from, std::move(*old), uid);
      calendarStoreLog().notice("Finished the interrupted move of " + uid + " from " + from +
                                " to " + to);
    } catch (const std::exception& e) {
      // The old file cannot change: the item stays there, once.
      if (!discard(root / to)) {
        return;  // both stay; the record says which to keep next time
      }
      CoreLog::record("Finishing the interrupted move of " + uid + " to " + to, calendarStoreLog(),
                      std::string(e.what()) + "; it stays in " + from);
    }
  }
  discard(record);
}

// Removes the leftover temporary files among `names`, the dot-names of `dir`.
void removeLeftoverTemporaries(const fs::path& dir, const std::vector<std::string>& names,
                               size_t& removed) {
  for (const std::string& name : names) {
    if (!isTemporaryFileName(name)) {
      continue;
    }
    std::string prefix = name.substr(0, name.rfind(".tmp-") + 5);
    std::error_code ec2;
    if (isLeftover(dir / name, prefix) && fs::remove(dir / name, ec2)) {
      ++removed;
    }
  }
}

}  // namespace

ItemFiles::ItemFiles(fs::path root, std::function<void(std::string_view)> afterMoveStep)
    : root_(std::move(root)), afterMoveStep_(std::move(afterMoveStep)) {}

void ItemFiles::stepDone(std::string_view step) const {
  if (afterMoveStep_) {
    afterMoveStep_(step);
  }
}

ics::Component ItemFiles::load(const std::string& rel) const {
  std::optional<std::string> text = readSmallFile(root_ / rel);
  if (!text) {
    throw CalendarStoreError(CalendarStoreErrorCode::notFound,
                             "The item's file " + rel + " is gone.");
  }
  std::string error;
  std::optional<ics::Component> doc = ics::parse(*text, &error);
  if (!doc) {
    // Written back, the parts a tolerant read left out would be lost.
    throw CalendarStoreError(CalendarStoreErrorCode::io, "The item's file " + rel +
                                                             " cannot be read whole (" + error +
                                                             "), so it is left as it is.");
  }
  nameItems(*doc, fileStemOf(rel));
  return std::move(*doc);
}

void ItemFiles::write(const std::string& rel, ics::Component doc) const {
  addMissingTimezones(doc);
  try {
    writeFileAtomically(root_ / rel, ics::serialize(doc));
  } catch (const std::exception& e) {
    failIn("Could not save the item in", (root_ / rel).parent_path(), e);
  }
}

void ItemFiles::remove(const std::string& rel) const {
  try {
    removeFileDurably(root_ / rel);
  } catch (const std::exception& e) {
    failIn("Could not remove the item from", (root_ / rel).parent_path(), e);
  }
}

std::string ItemFiles::newFileName(const std::string& collection, const std::string& uid) const {
  std::string stem = itemFileStem(uid);
  std::string rel = collection + "/" + stem + ".ics";
  std::error_code ec;
  while (fs::exists(root_ / rel, ec) || ec) {
    if (ec && ec != std::errc::no_such_file_or_directory) {
      throw CalendarStoreError(CalendarStoreErrorCode::io,
                               "Could not look into " + collection + ": " + ec.message());
    }
    rel = collection + "/" + stem + "-" + randomHex(6) + ".ics";
    ec.clear();
  }
  return rel;
}

void ItemFiles::move(const std::string& rel, const ics::Component& rest, const std::string& newRel,
                     ics::Component moved, const std::string& uid) const {
  addMissingTimezones(moved);
  fs::path record = root_ / collectionOf(newRel) / (std::string(kMoveRecordPrefix) + processTag());
  const fs::path to = (root_ / newRel).parent_path();
  try {
    writeFileAtomically(record, Json{{"uid", uid}, {"from", rel}, {"to", newRel}}.dump() + "\n");
  } catch (const std::exception& e) {
    failIn("Could not move the item to", to, e);
  }
  stepDone("record");
  try {
    writeFileAtomically(root_ / newRel, ics::serialize(moved));
  } catch (const std::exception& e) {
    discard(record);
    failIn("Could not move the item to", to, e);
  }
  stepDone("new file");
  try {
    if (holdsItems(rest)) {
      writeFileAtomically(root_ / rel, ics::serialize(rest));
    } else {
      removeFileDurably(root_ / rel);
    }
  } catch (const std::exception& e) {
    // The item stays where it was; the copy goes. Should that fail too, the
    // record stays and the next start puts it right.
    if (discard(root_ / newRel)) {
      discard(record);
    }
    failIn("Could not move the item out of", (root_ / rel).parent_path(), e);
  }
  stepDone("old file");
  discard(record);
}

void recoverAfterCrash(const fs::path& root) {
  size_t removed = 0;
  // Only dot-names are ours to look at: a collection's items are not read
  // here, which keeps this pass cheap in a large folder.
  removeLeftoverTemporaries(root, dotNames(root), removed);
  // Collections lie one or two levels down, as the layout has it: both are
  // looked at, which finds nothing where there is no collection.
  auto recoverIn = [&](const fs::path& dir) {
    std::vector<std::string> names = dotNames(dir);
    std::vector<fs::path> records;
    for (const std::string& name : names) {
      if (isLeftover(dir / name, kMoveRecordPrefix)) {
        records.push_back(dir / name);
      }
    }
    std::sort(records.begin(), records.end());
    for (const fs::path& record : records) {
      finishMove(root, record);
    }
    removeLeftoverTemporaries(dir, names, removed);
  };
  for (const std::string& folder : subfolders(root)) {
    recoverIn(root / folder);
    for (const std::string& col : subfolders(root / folder)) {
      recoverIn(root / folder / col);
    }
  }
  if (removed > 0) {
    calendarStoreLog().notice("Removed " + std::to_string(removed) +
                              " temporary files that unfinished writes left");
  }
}

}  // namespace pavisk::calendar_detail
