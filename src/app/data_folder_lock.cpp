#include "app/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

namespace pavisk {
namespace {

// The process id written in the lock file; absent when there is none yet.
std::optional<pid_t> holderOf(int fd) {
  char buffer[32] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0)
    return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + n, pid);
  if (error != std::errc() || end == buffer || pid <= 0)
    return std::nullopt;
  return pid;
}

}  // namespace

DataFolderLock::Outcome DataFolderLock::acquire(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kFileName;
  bool writable = true;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A folder that cannot be written may still hold the file: a lock needs
    // no more than reading it.
    const int refused = errno;
    writable = false;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
      return {nullptr, cannotLock(folder, refused)};
  }
  if (fd < 0)
    return {nullptr, cannotLock(folder, errno)};

  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return {nullptr, cannotLock(folder, error)};
    }
    // The holder writes its id right after taking the lock: a start that
    // comes in between waits a moment for it.
    std::optional<pid_t> pid = holderOf(fd);
    for (int attempt = 0; !pid && attempt < 50; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pid = holderOf(fd);
    }
    ::close(fd);
    return {nullptr, alreadyRunning(folder, pid)};
  }

  if (writable) {
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) < 0) {
      // The lock holds all the same; only the id is missing for the next start.
    }
  }
  return {std::unique_ptr<DataFolderLock>(new DataFolderLock(fd)), {}};
}

bool DataFolderLock::isHeld(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kFileName;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  // A shared lock is refused only while the program holds its own.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

DataFolderLock::~DataFolderLock() {
  ::close(fd_);
}

std::string DataFolderLock::alreadyRunning(const std::filesystem::path& folder,
                                           std::optional<pid_t> pid) {
  return "Quenbo is already running for " + folder.string() + " (process " +
         (pid ? std::to_string(*pid) : std::string("unknown")) + ").";
}

std::string DataFolderLock::cannotLock(const std::filesystem::path& folder, int error) {
  std::string reason;
  switch (error) {
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
    case EINVAL:
      reason = "its file system does not support locks (" + std::string(std::strerror(error)) + ")";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      reason = "the folder cannot be written (" + std::string(std::strerror(error)) + ")";
      break;
    default:
      reason = std::strerror(error);
  }
  return "Quenbo cannot lock its data folder " + folder.string() + ": " + reason + ".";
}

}  // namespace pavisk
