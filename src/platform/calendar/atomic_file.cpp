/*
 * Replaces a file by filling a temporary file beside it and renaming that over the target, removes
 * files durably, and recognises temporary files left behind. The temporary name carries
 * processTag(), which isLeftover() later takes apart to judge whether the writer still runs.
 * Failures travel through errno until throwErrno() turns them into exceptions, so clean-up steps
 * save it and put it back first.
 */
#include "platform/calendar/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace pavisk::calendar_detail {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Syncing a file covers its contents; the folder must be synced too for a rename or removal in it
// to last through a crash.
void fsyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throwErrno("open " + folder.string());
  }
  int rc = ::fsync(fd);
  // close() may overwrite errno, so the result of fsync() is kept across it.
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    throwErrno("fsync " + folder.string());
  }
}

constexpr std::string_view kTempMarker = ".tmp-";

// Lower case only, matching the digits randomHex() produces. Empty text is refused, so "123-" is
// not a tag.
bool allHex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// Seconds since the file last changed; absent when it cannot be read.
std::optional<double> ageOf(const std::filesystem::path& path) {
  // lstat() looks at a symbolic link itself, not at the file it points to.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return std::difftime(std::time(nullptr), st.st_mtim.tv_sec);
}

// The process a tag "<pid>-<hex>" names; absent when `tag` is not one.
std::optional<pid_t> taggedProcess(std::string_view tag) {
  size_t dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0 || !allHex(tag.substr(dash + 1))) {
    return std::nullopt;
  }
  pid_t pid = 0;
  // "4711-0a1b" gives 4711. "47x-0a1b" fails because parsing stops before the dash, and 0 is
  // refused because kill() would take it to mean the caller's own process group.
  auto [end, ec] = std::from_chars(tag.data(), tag.data() + dash, pid);
  if (ec != std::errc() || end != tag.data() + dash || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace

std::string processTag() {
  return std::to_string(::getpid()) + "-" + randomHex(12);
}

bool isTemporaryFileName(std::string_view name) {
  size_t at = name.rfind(kTempMarker);
  // The marker must start after index 1, so that at least one character of the real name stands
  // between the dot and the marker: ".a.tmp-" passes and "..tmp-" does not.
  return !name.empty() && name.front() == '.' && at != std::string_view::npos && at > 1;
}

bool isLeftover(const std::filesystem::path& path, std::string_view prefix) {
  std::string name = path.filename().string();
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  std::string_view tag = std::string_view(name).substr(prefix.size());
  std::optional<double> age = ageOf(path);
  if (!age) {
    return false;
  }
  std::optional<pid_t> pid = taggedProcess(tag);
  if (!pid) {
    // An untagged temporary file of an older version: 12 hex digits.
    return tag.size() == 12 && allHex(tag) && *age > 60;
  }
  if (*pid == ::getpid()) {
    return false;
  }
  // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH means gone; EPERM
  // means it runs under another user. The one-day limit covers a process number since taken by an
  // unrelated program.
  bool gone = ::kill(*pid, 0) != 0 && errno == ESRCH;
  return gone || *age > 86400;
}

std::string randomHex(size_t hexDigits) {
  // Each thread has its own engine, so concurrent callers need no lock.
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

void writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::optional<mode_t> mode, WriteSync sync) {
  std::filesystem::path folder = path.parent_path();
  std::string tempName = ".";
  tempName.append(path.filename().string());
  tempName.append(kTempMarker);
  tempName.append(processTag());
  std::filesystem::path temp = folder / tempName;
  // O_EXCL makes the call fail if the name already exists, so another writer's temporary file is
  // not overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0644));
  // Failures name the file being written: the temporary file is ours alone.
  if (fd < 0) {
    throwErrno("write " + path.string());
  }
  // For use only while fd is open. It always throws, so the code after a call to it is not
  // reached.
  auto fail = [&](const std::string& what) {
    int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno(what);
  };
  // A replaced file keeps its permissions (a private calendar stays private).
  struct stat existing {};
  if (!mode && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 07777) != 0) {
    fail("write " + path.string());
  }
  // fchmod() ignores the umask: with umask 022, a mode of 0666 creates the file as 0644 and
  // becomes 0666 here.
  if (mode && ::fchmod(fd, *mode & 07777) != 0) {
    fail("write " + path.string());
  }
  size_t written = 0;
  while (written < data.size()) {
    // write() may take fewer bytes than asked, so each round continues from what has been written
    // so far.
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("write " + path.string());
    }
    written += static_cast<size_t>(n);
  }
  // This must come before the rename, or a crash could leave the final name on a file whose data
  // never reached the disk.
  if (sync == WriteSync::durable && ::fsync(fd) != 0) {
    fail("write " + path.string());
  }
  // close() can report a late write error. The descriptor must not be closed a second time, which
  // is why fail() is not used from here on.
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno("write " + path.string());
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throwErrno("write " + path.string());
  }
  if (sync == WriteSync::durable) {
    // An exception from here comes after the rename: the new contents are already in place, but
    // may not last through a crash.
    fsyncFolder(folder);
  }
}

std::string fileSystemCause(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    // what() would also carry the operation and path given to throwErrno(); the code's message is
    // the bare cause.
    return system->code().message();
  }
  return error.what();
}

void removeFileDurably(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    throwErrno("remove " + path.string());
  }
  fsyncFolder(path.parent_path());
}

}  // namespace pavisk::calendar_detail
