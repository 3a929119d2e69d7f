#pragma once

// Which file a path names right now: its device and inode. A connection kept
// open on a file compares the identity it opened with the one the path has
// now, to notice the file replaced (renamed over, made anew) or removed.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace pavisk {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  // The file at `path` (symbolic links followed); absent when there is none
  // or it cannot be looked at.
  static std::optional<FileIdentity> of(const std::filesystem::path& path);
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace pavisk
