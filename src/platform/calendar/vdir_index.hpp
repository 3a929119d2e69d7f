#pragma once

// The in-memory index of the calendar folder: its accounts, collections and
// items, read from the folder (in either layout, vdir_layout.hpp) and brought
// up to date file by file.
//
// Each item file has an entry keyed by its relative path
// ("<account>/<collection>/<name>.ics", or "<collection>/<name>.ics") with the FileState it was read at;
// a file is read again only when its size, modification time or inode
// differ. An item's identifier derives from its UID (from the UID and the
// file's path for a second file with the same UID), so it is the same on
// every run. Callers serialise access (the store's lock).
//
// The index's members are defined in files by what they do:
//
//   vdir_index.cpp          the index made; an item, the item of a UID in a
//                           file and a collection as the store shows it; the
//                           items touched (takeTouchedItems)
//   vdir_index_scan.cpp     the folder read again (scan): layout, accounts
//                           and collections listed, the files that went,
//                           came or changed found and read on a few threads
//   vdir_index_entries.cpp  one file's entry brought up to date: the file
//                           read, its items given their identifiers and
//                           entered or dropped, identifiers given anew
//   vdir_index_load.cpp     the index filled from an index file (load,
//                           adopt) and the records that make one

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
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

  // Keeps, from now on, each file's record for an index file (encoded as
  // the file is read).
  void keepRecords() { keepRecords_ = true; }
  // Fills this empty index with what an index file holds: each file it
  // names, as read at the state it gives (in collections of its own, which
  // adopt() matches with the folder's). False, with `problem`, when the file
  // cannot be used whole; the index is then left empty.
  bool load(std::shared_ptr<const std::string> bytes, const IndexFileKey& key,
            std::string& problem);
  // Takes the files and items of `loaded` (which load() filled), before this
  // index read any file: from `beforeFiles` of its first scan, which then
  // reads only the files that changed since.
  void adopt(VdirIndex&& loaded);
  // How many entries an index file could hold were dropped or read anew so
  // far (files of zones of their own are read on every start and not
  // counted).
  size_t keepableChanges() const { return keepableChanges_; }
  // The index file's records of the settled entries, in path order.
  std::vector<IndexFileRecord> records() const;

  // The identifiers of the items added, dropped or read again since the
  // last call (an item read again from its changed file counts as changed
  // even where nothing in it did); absent when that cannot be told item by
  // item: identifiers given anew, a collection gone, or a collection whose
  // kind the store infers from its items found its first or lost its last
  // item of a kind. Starts empty again after each call.
  std::optional<std::set<std::string>> takeTouchedItems();
  // Whether items were touched since the last takeTouchedItems().
  bool touchesUntaken() const { return touchedAll_ || !touched_.empty(); }

  // The layout the last scan found, and the one an empty folder (or one of
  // empty folders) is taken for.
  TreeLayout layout() const { return layout_; }
  void setLayoutWhenUnclear(TreeLayout layout) { layoutWhenUnclear_ = layout; }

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
  using ItemAt = std::map<std::string, IndexedItem>::iterator;

  struct FileEntry {
    FileState state;
    bool bad = false;     // not readable as items: skipped, never written
    std::string problem;  // what reading it found wrong, as logged
    // Read well after its last modification: a later change shows in its
    // modification time. A file changed again within the file system's
    // timestamp granularity after it was read may look unchanged, so an
    // entry that is not settled is never kept in an index file.
    bool settled = false;
    std::vector<ItemAt> ids;  // its items in the index
    // Items read from the file that did not enter the index (their
    // identifier was taken), by their place among the file's items.
    std::vector<std::pair<size_t, ParsedItem>> unindexed;
    // The entry's record for an index file (with keepRecords()); none when
    // an item cannot be kept.
    IndexFileRecord record;
  };

  // What reading one file gave.
  struct FileRead {
    std::optional<std::vector<ParsedItem>> items;  // absent: not readable as items
    std::string error;
    bool keepable = true;  // an index file can hold it
    std::optional<std::string> record;
  };

  // Item files found by a scan, with their states.
  using SeenFiles = std::vector<std::pair<std::string, FileState>>;

  bool reloadCollection(const CalendarSettings& settings, const std::string& id,
                        IndexedCollection& c);
  bool scanFolders(const CalendarSettings& settings,
                   const std::function<void(const std::string&)>& watchFolder,
                   std::map<std::string, AccountSettings>& accounts,
                   std::set<std::string>& seenCollections, SeenFiles& seenFiles);
  // refreshFile with the file's state on disk (absent: not a regular file),
  // and what reading it gave when it was read already.
  bool refreshFileAs(const std::string& rel, const std::optional<FileState>& state,
                     const std::map<std::string, std::string>& keepIds, FileRead* read = nullptr);
  FileRead readFile(const std::string& rel, const FileState& state) const;
  void addItems(const std::string& rel, FileEntry& entry, std::vector<ParsedItem>& parsed,
                const std::map<std::string, std::string>& keepIds);
  void dropFileItems(const std::string& rel, FileEntry& entry);
  // Fills this index with one part of an index file (load()).
  bool loadPart(const std::shared_ptr<const std::string>& bytes, const IndexFilePart& part,
                std::string& problem);
  // Takes in the files and items of `later`, which loaded a later part of the
  // same index file; `clash` is set when identifiers must be given anew.
  // False when its files do not all come after this one's.
  bool absorb(VdirIndex& later, bool& clash);
  // Gives every item its identifier anew, file by file in path order, as a
  // full read of the folder would.
  void renumber();
  // Logs, once a run for each, the item files right in `dir` (the root, or
  // an account's folder), where no collection holds them: they are not read.
  void noteFilesBesideCollections(const std::string& dir);
  // Logs what reading the file found wrong, if anything.
  static void logProblem(const std::string& rel, const FileEntry& entry);
  // Notes an item added or dropped for takeTouchedItems().
  void touchItem(const std::string& id);
  // Notes a collection's count of items of `kind` going from `before`: its
  // type, when inferred from them, and the calendars it is among may change
  // with the first or last.
  void touchCollectionCount(const IndexedCollection& c, EntityType kind, size_t before,
                            size_t after);

  std::filesystem::path root_;
  const ics::Zone* floatingZone_;
  TreeLayout layout_ = TreeLayout::accounts;
  TreeLayout layoutWhenUnclear_ = TreeLayout::accounts;
  std::map<std::string, AccountSettings> accounts_;        // by folder
  std::map<std::string, IndexedCollection> collections_;   // by "<account>/<collection>"
  std::map<std::string, FileEntry> files_;                 // by relative path
  std::map<std::string, IndexedItem> items_;               // by identifier
  // The UIDs whose identifier derives from the UID alone, as views of their
  // items' own `uid` (those of a second file with the same UID derive from
  // its path too).
  std::unordered_set<std::string_view> uidOwners_;
  // The UIDs more than one item had (rare).
  std::unordered_set<std::string> sharedUids_;
  // In the scan after adopt(): whether a change touched an item with such a
  // UID, so that the identifiers are given anew in path order.
  bool checkingIds_ = false;
  bool idsMayDiffer_ = false;
  uint64_t version_ = 0;
  bool keepRecords_ = false;
  size_t keepableChanges_ = 0;
  // What takeTouchedItems() answers next; `touchedAll_` once it cannot be
  // told item by item (or too many items were touched to be worth it).
  std::set<std::string> touched_;
  bool touchedAll_ = false;
  // Until the scan after adopt(): the loaded entries' problems are logged
  // as reading their files would have logged them.
  bool logLoadedProblems_ = false;
};

}  // namespace pavisk::calendar_detail
