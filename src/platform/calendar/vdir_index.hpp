#pragma once

// The in-memory index of the calendar folder: its accounts, collections and
// items, read from the folder and brought up to date file by file.
//
// Each item file has an entry keyed by its relative path
// ("<account>/<collection>/<name>.ics") with the FileState it was read at;
// a file is read again only when its size, modification time or inode
// differ. An item's identifier derives from its UID (from the UID and the
// file's path for a second file with the same UID), so it is the same on
// every run. Callers serialise access (the store's lock).

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/calendar/calendar_settings.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/parsed_item.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

struct IndexedCollection {
  std::string account;
  CollectionSettings settings;
  size_t reminders = 0;
  size_t events = 0;
};

struct IndexedItem {
  ParsedItem data;
  std::string file;  // relative path
};

class VdirIndex {
 public:
  VdirIndex(std::filesystem::path root, const ics::Zone* floatingZone);

  // Reads the folder again: accounts and collections with their `settings`
  // (loaded by the caller), and each item file that changed or went.
  // `watchFolder` gets each folder (relative path, "" for the root) before it
  // is listed. True when the index changed.
  // `beforeFiles`, when given, runs once the folders are listed and before
  // any file's entry is brought up to date (where a seed may still be given).
  bool scan(const CalendarSettings& settings,
            const std::function<void(const std::string&)>& watchFolder,
            const std::function<void()>& beforeFiles = {});
  // Brings one item file's entry up to date. True when the index changed.
  // `keepIds` gives, by UID, the identifier an item read from the file keeps
  // (one that moved there) when no other item has it.
  bool refreshFile(const std::string& rel, const std::map<std::string, std::string>& keepIds = {});
  // The same for several files, those that are gone first (so that a file
  // moved between folders keeps its identifier).
  bool refreshFiles(const std::set<std::string>& rels);
  // Reads every collection's title, colour and settings again. True when a
  // title or colour changed.
  bool reloadCollections(const CalendarSettings& settings);

  // What an earlier run read (an index file): until finishSeed, a file whose
  // state on disk is exactly the one given takes those results instead of
  // being read.
  void seed(CachedFiles files);
  // Ends the use of the seed. True when it held exactly what the folder
  // holds: every file it names was there unchanged, and no file it could
  // have held was read.
  bool finishSeed();
  // Adds every file's entry to an index file.
  void encodeFiles(IndexFileEncoder& encoder) const;

  const std::map<std::string, AccountSettings>& accounts() const { return accounts_; }
  const std::map<std::string, IndexedCollection>& collections() const { return collections_; }
  const std::map<std::string, IndexedItem>& items() const { return items_; }
  // Changes whenever an item is added or dropped (pointers to the items
  // stay valid while it does not).
  uint64_t version() const { return version_; }
  const IndexedItem* item(const std::string& id) const;
  // The identifier of the item with `uid` in file `rel`.
  std::optional<std::string> itemIn(const std::string& rel, const std::string& uid) const;
  // A collection as the store shows it.
  std::optional<CalendarInfo> calendarInfo(const std::string& id) const;

 private:
  struct FileEntry {
    FileState state;
    bool bad = false;     // not readable as items: skipped, never written
    std::string problem;  // what reading it found wrong, as logged
    // Read well after its last modification: a later change shows in its
    // modification time. A file changed again within the file system's
    // timestamp granularity after it was read may look unchanged, so an
    // entry that is not settled is never kept in an index file.
    bool settled = false;
    std::vector<std::string> ids;
    // Items read from the file that did not enter the index (their
    // identifier was taken), by their place among the file's items.
    std::vector<std::pair<size_t, ParsedItem>> unindexed;
  };

  // Item files found by a scan, with their states.
  using SeenFiles = std::vector<std::pair<std::string, FileState>>;

  bool reloadCollection(const CalendarSettings& settings, const std::string& id,
                        IndexedCollection& c);
  bool scanFolders(const CalendarSettings& settings,
                   const std::function<void(const std::string&)>& watchFolder,
                   std::map<std::string, AccountSettings>& accounts,
                   std::set<std::string>& seenCollections, SeenFiles& seenFiles);
  // refreshFile with the file's state on disk (absent: not a regular file).
  bool refreshFileAs(const std::string& rel, const std::optional<FileState>& state,
                     const std::map<std::string, std::string>& keepIds);
  std::optional<std::vector<ParsedItem>> readFile(const std::string& rel, const FileState& state,
                                                  std::string& error) const;
  void addItems(const std::string& rel, FileEntry& entry, std::vector<ParsedItem>& parsed,
                const std::map<std::string, std::string>& keepIds);
  // The seed's entry for `rel` when it is the file's state; taken out.
  CachedFile* takeSeed(const std::string& rel, const FileState& state);
  void dropFileItems(const std::string& rel, FileEntry& entry);

  std::filesystem::path root_;
  const ics::Zone* floatingZone_;
  std::map<std::string, AccountSettings> accounts_;        // by folder
  std::map<std::string, IndexedCollection> collections_;   // by "<account>/<collection>"
  std::map<std::string, FileEntry> files_;                 // by relative path
  std::map<std::string, IndexedItem> items_;               // by identifier
  std::unordered_map<std::string, std::string> uidOwner_;  // uid -> identifier
  uint64_t version_ = 0;
  CachedFiles seed_;
  size_t seedNext_ = 0;  // where the next file asked for usually is
  size_t seedUsed_ = 0;
  bool seeding_ = false;
  size_t unseededReads_ = 0;  // files the seed could have held that were read
};

}  // namespace pavisk::calendar_detail
