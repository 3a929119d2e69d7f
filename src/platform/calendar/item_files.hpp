#pragma once

// The files that hold items, below the calendar root: reading one as a
// document, writing one (with the VTIMEZONEs its times name), removing one,
// naming a new one, and moving an item to another collection. Every write is
// atomic (atomic_file.hpp), and so is a move, across crashes: a record of
// the move in the new collection (".quenbo-move-<pid>-<hex>") says what to
// finish when the process dies half-way, and recoverAfterCrash finishes it.
// Failures throw CalendarStoreError with the text the user sees.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/calendar/ics_document.hpp"

namespace pavisk::calendar_detail {

inline constexpr std::string_view kMoveRecordPrefix = ".quenbo-move-";

class ItemFiles {
 public:
  // `afterMoveStep` hears of each durable step of a move ("record",
  // "new file", "old file"); tests stop a process there.
  explicit ItemFiles(std::filesystem::path root,
                     std::function<void(std::string_view)> afterMoveStep = {});

  // The file's document with every item named by its UID (nameItems()).
  // Throws notFound when the file is gone, io when it does not parse.
  ics::Component load(const std::string& rel) const;
  void write(const std::string& rel, ics::Component doc) const;
  void remove(const std::string& rel) const;
  // A free file name in a collection for an item with `uid`.
  std::string newFileName(const std::string& collection, const std::string& uid) const;
  // Moves the item `uid`: writes `moved` (the item split off from `rel`) as
  // `newRel`, then `rest` as `rel`, or removes `rel` when `rest` holds no
  // item. When the second step fails, the first is undone: the item stays
  // where it was, once.
  void move(const std::string& rel, const ics::Component& rest, const std::string& newRel,
            ics::Component moved, const std::string& uid) const;

 private:
  void stepDone(std::string_view step) const;

  std::filesystem::path root_;
  std::function<void(std::string_view)> afterMoveStep_;
};

// Puts right what a crash left in the folder: removes the temporary files of
// writes that never finished, and finishes the moves that stopped half-way
// (or undoes them when the old file cannot be changed), so that each item is
// in one place. Each is logged. Never throws.
void recoverAfterCrash(const std::filesystem::path& root);

}  // namespace pavisk::calendar_detail
