#include "support/attachment_file.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <system_error>

namespace pavisk {

namespace {

// The size in bytes of the regular file at the path; none when there is no
// such file (missing, unreadable attributes, a folder, a pipe).
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

bool existsAt(const std::filesystem::path& file) {
  std::error_code ignored;
  return std::filesystem::exists(file, ignored);
}

}  // namespace

bool AttachmentFile::waitUntilComplete(const std::filesystem::path& file, double timeout,
                                       Clock& clock, std::stop_token stop) {
  const Date deadline = clock.now().adding(timeout);
  std::optional<std::uintmax_t> previous;
  while (clock.now() < deadline) {
    const std::optional<std::uintmax_t> size = regularFileSize(file);
    if (size && previous && *size == *previous && *size >= 1)
      return true;
    previous = size;
    // A cancelled pause ends the wait: polling on without pausing would only
    // spin until the deadline.
    if (!clock.waitFor(kPollInterval, stop))
      break;
  }
  return existsAt(file);
}

}  // namespace pavisk
