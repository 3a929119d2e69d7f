#pragma once

// Copies of the items the calendar store removed whole, kept so that a
// removal can be taken back with the very file the item had. They lie in a
// folder of the application's own, never inside the calendar folder (where
// other programs would take them for calendars):
//
//   <folder>/<identifier>.ics    the item's file as it was; from a file that
//                                held other items too, the item's own parts
//                                with the file's time zones
//   <folder>/<identifier>.json   {"root", "file", "uid", "kind", "mode"}: where
//                                it was, and its file's permissions (the copy
//                                itself is private, 0600)
//
// At most kMostRemovedItemsKept copies are kept, the oldest go first. A copy
// names the calendar folder it came from and is never put into another.
// Callers serialise access (the store's lock).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "ports/calendar_store.hpp"

namespace pavisk::calendar_detail {

inline constexpr std::size_t kMostRemovedItemsKept = 200;

class RemovedItems {
 public:
  // No `folder`: nothing is kept.
  RemovedItems(std::filesystem::path folder, std::filesystem::path root);

  struct Copy {
    std::string file;  // relative to the calendar folder
    std::string uid;
    EntityType kind = EntityType::event;
    std::string bytes;
    // The permissions of the file it was in; absent when unknown (a copy
    // kept before they were).
    std::optional<mode_t> mode;
  };

  // Keeps the copy of the item `identifier`, replacing an older one. A copy
  // that cannot be written is logged, not thrown: the removal goes on, and
  // taking it back then makes the item anew.
  void keep(const std::string& identifier, const Copy& copy);
  // The copy of the item `identifier`, when one of this calendar folder is kept.
  std::optional<Copy> find(const std::string& identifier) const;
  // Drops the copy of `identifier` (once it is back); failures are logged.
  void forget(const std::string& identifier);

 private:
  // The two files of a copy; absent for an identifier that is no file name.
  std::optional<std::filesystem::path> fileOf(const std::string& identifier,
                                              const char* extension) const;
  // Drops the oldest copies beyond the limit.
  void trim();

  std::filesystem::path folder_;
  std::string root_;
};

}  // namespace pavisk::calendar_detail
