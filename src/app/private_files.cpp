#include "app/private_files.hpp"

#include <sys/stat.h>

#include <system_error>

namespace pavisk {
namespace {

// Whether the entry at `path` (not followed when it is a link) was opened to
// other users and has been closed now.
bool closeToOthers(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
    return false;
  if ((info.st_mode & 077) == 0)
    return false;
  return ::chmod(path.c_str(), info.st_mode & 07700) == 0;
}

}  // namespace

void keepNewFilesPrivate() {
  ::umask(077);
}

std::size_t makeFolderPrivate(const std::filesystem::path& folder) {
  std::size_t changed = closeToOthers(folder) ? 1 : 0;
  std::error_code error;
  // Links to folders are not followed (the iterator's default).
  std::filesystem::recursive_directory_iterator entries(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && entries != end;
       entries.increment(error)) {
    if (closeToOthers(entries->path()))
      ++changed;
  }
  return changed;
}

}  // namespace pavisk
