#pragma once

// The folder index kept between runs: for each item file, the state it was
// read at (size, modification time, inode and device) and what reading it
// gave (its items, or that it could not be read and why), so that a start
// reads again only the files that changed since.
//
// The file is binary, in this machine's byte order:
//
//   "PVDXIDX1"  u32 format version  u64 payload length  u64 payload checksum
//   payload: the folder's path, the floating zone's id, the number of parts
//            and each part's place (offset in the payload, number of files),
//            then each file's record, the parts one after the other
//
// It is only ever a hint: a file's entry is used when the file on disk has
// exactly its state, and anything that does not decode whole (truncated,
// damaged, another version, another folder or floating zone) is refused as a
// whole. Items in a zone of their file's own (not a known IANA id) are not
// kept: their files are read on every start.
//
// Each file's record is encoded once, when the file is read (or kept as the
// index file it was loaded from held it), so that writing the index anew
// after a change only joins the records.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar/parsed_item.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {

// Raised whenever what is written, or what reading an item file gives,
// changes meaning; an index of another version is ignored (and written anew).
inline constexpr uint32_t kIndexFileVersion = 5;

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

// One file's record as the index file holds it: a part of a buffer that
// may hold others (the index file it was loaded from).
struct IndexFileRecord {
  std::shared_ptr<const std::string> buffer;
  std::string_view bytes;
};

// Whether an item can be kept in an index file (its zone, if any, is known
// by id).
bool canKeepItem(const ParsedItem& item);

// One file's record; absent when one of its items cannot be kept.
std::optional<std::string> encodeIndexFileRecord(const std::string& rel, const FileState& state,
                                                 bool bad, const std::string& problem,
                                                 const std::vector<const ParsedItem*>& items);
// The whole index file of these records (in the order of their paths), in
// a few parts when they are many.
std::string indexFileBytes(const IndexFileKey& key, const std::vector<IndexFileRecord>& records);

// A run of the index file's records, which is decoded apart from the others
// (on a thread of its own).
struct IndexFilePart {
  std::string_view bytes;
  uint64_t files = 0;
};
// The parts of an index file; absent, with `problem`, when it is not a
// whole index of this version for `key`.
std::optional<std::vector<IndexFilePart>> indexFileParts(std::string_view bytes,
                                                         const IndexFileKey& key,
                                                         std::string& problem);
// Decodes one part, handing each file (in the order of their paths) with
// its record's bytes (a part of the part's bytes) to `take`. False, with
// `problem`, when it does not decode whole; `take` may have had some files
// by then.
bool decodeIndexFilePart(const IndexFilePart& part, std::string& problem,
                         const std::function<void(CachedFile& file, std::string_view record)>& take);

}  // namespace pavisk::calendar_detail
