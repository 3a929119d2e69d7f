/*
 * Asks stat for the device and inode behind a path, turning every failure into an absent value.
 */
#include "support/file_identity.hpp"

#include <sys/stat.h>

namespace pavisk {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

}  // namespace pavisk
