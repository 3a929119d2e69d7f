#include "support/attachment_file.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "support/cloexec_files.hpp"
#include "support/fnv1a.hpp"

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

std::optional<std::string> AttachmentFile::contentDigest(const std::filesystem::path& file) {
  if (!regularFileSize(file))
    return std::nullopt;
  InputFile in(file);
  if (!in)
    return std::nullopt;
  std::uint64_t hash = kFnv1aOffsetBasis;
  std::uint64_t size = 0;
  std::array<char, 65536> chunk{};
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hash = fnv1a(std::string_view(chunk.data(), got), hash);
    size += got;
  }
  if (in.bad())
    return std::nullopt;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(size) + ":" + digits;
}

}  // namespace pavisk
