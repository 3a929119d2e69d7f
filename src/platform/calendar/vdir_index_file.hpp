#pragma once

// The folder index kept between runs: for each item file, the state it was
// read at (size, modification time, inode and device) and what reading it
// gave (its items, or that it could not be read and why), so that a start
// reads again only the files that changed since.
//
// The file is binary, in this machine's byte order:
//
//   "PVDXIDX1"  u32 format version  u64 payload length  u64 payload checksum
//   payload: the folder's path, the floating zone's id, then each file
//
// It is only ever a hint: a file's entry is used when the file on disk has
// exactly its state, and anything that does not decode whole (truncated,
// damaged, another version, another folder or floating zone) is refused as a
// whole. Items in a zone of their file's own (not a known IANA id) are not
// kept: their files are read on every start.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar/parsed_item.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {

// Raised whenever what is written, or what reading an item file gives,
// changes meaning; an index of another version is ignored.
inline constexpr uint32_t kIndexFileVersion = 3;

// What an index belongs to: the same files read in another floating zone
// give other instants.
struct IndexFileKey {
  std::string root;
  std::string floatingZone;
};

struct CachedFile {
  std::string rel;  // relative path
  FileState state;
  bool bad = false;     // not readable as items
  std::string problem;  // what reading it found wrong ("" when nothing)
  std::vector<ParsedItem> items;
};
using CachedFiles = std::vector<CachedFile>;  // sorted by path, each once

// Whether an item can be kept in an index file (its zone, if any, is known
// by id).
bool canKeepItem(const ParsedItem& item);

class IndexFileEncoder {
 public:
  explicit IndexFileEncoder(const IndexFileKey& key);
  // Adds one file; false (and nothing added) when one of its items cannot be
  // kept.
  bool addFile(const std::string& rel, const FileState& state, bool bad,
               const std::string& problem, const std::vector<const ParsedItem*>& items);
  // The whole file's bytes.
  std::string finish() const;

 private:
  std::string payload_;
  uint64_t files_ = 0;
  size_t countAt_ = 0;
};

// The files of an index; absent with `problem` when it is not a whole index
// of this version for `key`.
std::optional<CachedFiles> decodeIndexFile(std::string_view bytes, const IndexFileKey& key,
                                           std::string& problem);

}  // namespace pavisk::calendar_detail
