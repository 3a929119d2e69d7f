#include "platform/calendar/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace pavisk::calendar_detail {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void fsyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throwErrno("open " + folder.string());
  }
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    throwErrno("fsync " + folder.string());
  }
}

}  // namespace

std::string randomHex(size_t hexDigits) {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(hexDigits);
  std::uniform_int_distribution<int> digit(0, 15);
  for (size_t i = 0; i < hexDigits; ++i) {
    out += kDigits[digit(engine)];
  }
  return out;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data) {
  std::filesystem::path folder = path.parent_path();
  std::string tempName = ".";
  tempName.append(path.filename().string());
  tempName.append(".tmp-");
  tempName.append(randomHex(12));
  std::filesystem::path temp = folder / tempName;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    throwErrno("create " + temp.string());
  }
  auto fail = [&](const std::string& what) {
    int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno(what);
  };
  // A replaced file keeps its permissions (a private calendar stays private).
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 07777) != 0) {
    fail("chmod " + temp.string());
  }
  size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("write " + temp.string());
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    fail("fsync " + temp.string());
  }
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno("close " + temp.string());
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno("rename " + temp.string());
  }
  fsyncFolder(folder);
}

void removeFileDurably(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    throwErrno("remove " + path.string());
  }
  fsyncFolder(path.parent_path());
}

}  // namespace pavisk::calendar_detail
