#pragma once

// What the parts of the calendar store share about the folder's layout and
// the names in it: which files are items, how an item's file and identifier
// are named, and its log.
//
// Two layouts are read. The store's own, a folder of accounts each holding
// collections (<root>/<account>/<collection>/<name>.ics), and the one most
// calendar and sync programs make, a folder of collections holding their
// items directly (<root>/<collection>/<name>.ics): one account, the root,
// whose collections are identified by their folder's name alone.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/core_log.hpp"

namespace pavisk::calendar_detail {

// The store's settings at the root: account types and titles, collection
// settings, the default calendars. In a folder of collections, where other
// programs may take every name at the root for a collection, a new settings
// file is a dot-file.
inline constexpr const char* kSettingsFileName = "quenbo-calendars.json";
inline constexpr const char* kHiddenSettingsFileName = ".quenbo-calendars.json";

enum class TreeLayout {
  accounts,     // <root>/<account>/<collection>/<name>.ics
  collections,  // <root>/<collection>/<name>.ics
};

// The account of a folder of collections: the root itself.
inline constexpr const char* kRootAccount = ".";

// How deep below the root a layout's collections lie.
inline size_t collectionDepth(TreeLayout layout) {
  return layout == TreeLayout::collections ? 1 : 2;
}
// The identifier of the collection folder `name` of `account`.
std::string collectionIdIn(const std::string& account, const std::string& name);

// The layout of the folder at `root`: a folder of collections when one of
// its folders is a collection (isCollectionFolder) and none is an account
// of `accountsInSettings`; a folder of accounts when one of its folders is
// such an account or holds folders (an item file beside its collections
// aside); `whenUnclear` for a root without folders, or with empty ones only.
TreeLayout treeLayout(const std::filesystem::path& root,
                      const std::vector<std::string>& accountsInSettings, TreeLayout whenUnclear);

// Whether `folder` is one collection, by what it holds itself (dot-names
// aside):
//  - a collection's displayname or color: one collection;
//  - no item file ("*.ics"): none (a folder of collections, or empty);
//  - item files and no folders: one collection;
//  - item files beside folders, one of which holds an item file, a
//    displayname, a color or a folder: a folder of collections (or of
//    accounts), the item files at its top passed over;
//  - item files beside folders that hold nothing of a calendar (empty, or
//    other files only): one collection with a plain folder in it when its
//    item files show it, that is when there are several or the one is named
//    after the UID of the item it holds, as calendar programs name an
//    item's file; a single file of another name is an export left beside
//    collections that are all empty yet.
bool isCollectionFolder(const std::filesystem::path& folder);
// The item files ("*.ics") right in `dir`, by name; none when it cannot be
// listed.
std::vector<std::string> itemFilesIn(const std::filesystem::path& dir);

const Logger& calendarStoreLog();

// "<uid>.ics" and the like; never a dot-file (temporary files are).
bool isItemFileName(const std::string& name);
// The folders in `dir` that are not dot-folders, by name; none when it cannot
// be listed.
std::vector<std::string> subfolders(const std::filesystem::path& dir);
// Whether a query for `calendars` (every one when absent) takes calendar `id`.
bool inCalendars(const std::optional<std::vector<std::string>>& calendars, const std::string& id);
// The collection ("<account>/<collection>", or "<collection>" in a folder of
// collections) of an item file's relative path.
std::string collectionOf(const std::string& rel);
// The file's name without ".ics": the UID of an item that has none.
std::string fileStemOf(const std::string& rel);

// What tells a changed file from an unchanged one.
struct FileState {
  uintmax_t size = 0;
  int64_t mtimeNs = 0;
  ino_t inode = 0;
  dev_t device = 0;
  bool operator==(const FileState&) const = default;
};
// Absent when `path` is not a regular file.
std::optional<FileState> statFile(const std::filesystem::path& path);
// The same for `name` in the open folder `dirFd`, which spares looking up the
// folder's path again for each of its files.
std::optional<FileState> statFileAt(int dirFd, const char* name);
// The names in `dir` that begin with a dot (but "." and ".."); none when it
// cannot be listed.
std::vector<std::string> dotNames(const std::filesystem::path& dir);

// A whole file's bytes; absent when it cannot be read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path);
// The same with the cause when absent: the error of opening or reading it
// (no_such_file_or_directory when it is missing), file_too_large beyond
// `maxBytes`.
std::optional<std::string> readFileUpTo(const std::filesystem::path& path, size_t maxBytes,
                                        std::error_code& error);

// A stable local identifier derived from a text (the UID), "XXXXXXXX-XXXX-…".
std::string identifierFor(std::string_view key);
// A fresh random UID for a new item.
std::string newUid();
// The file name (without ".ics") for an item: its UID when that is safe as a
// name, else an identifier derived from it.
std::string itemFileStem(const std::string& uid);

}  // namespace pavisk::calendar_detail
