#pragma once

// Ways to make the file system refuse a write, for tests of what a failed
// operation leaves behind. Permissions do not stop root (CI may run as root):
// tests that rely on them skip there, and the size limit works for everyone.

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pavisk::testing {

// True when permissions cannot refuse this process anything.
inline bool permissionsDoNotApply() {
  return ::geteuid() == 0;
}

// For its lifetime no file of this process may grow beyond `bytes`
// (RLIMIT_FSIZE): a write past it fails with "File too large", as on a full
// disk, whoever runs the test. Folders can still be made and files removed.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

// Takes the write permission off a folder for its lifetime.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    previous_ = std::filesystem::status(folder_).permissions();
    std::filesystem::permissions(folder_, previous_ & ~std::filesystem::perms::owner_write &
                                              ~std::filesystem::perms::group_write &
                                              ~std::filesystem::perms::others_write);
  }
  ~ReadOnlyFolder() {
    std::error_code ignored;
    std::filesystem::permissions(folder_, previous_, ignored);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::filesystem::path folder_;
  std::filesystem::perms previous_;
};

// Refuses new files in a folder for its lifetime, whoever runs the test: by
// taking its write permission off, or, for root (whom permissions do not
// stop), by setting the file system's immutable flag on it, as chattr +i
// does. refused() is false where neither works (root on a file system
// without the flag, or without the right to set it); the test skips then.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::filesystem::path& folder) {
    if (!permissionsDoNotApply()) {
      readOnly_.emplace(folder);
      cause_ = std::generic_category().message(EACCES);
      return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0)
      return;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0) {
      immutable_ = true;
      cause_ = std::generic_category().message(EPERM);
    }
  }
  ~UnwritableFolder() {
    int flags = 0;
    if (immutable_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0)
      ::close(fd_);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  bool refused() const { return readOnly_.has_value() || immutable_; }
  // What the file system answers a new file there, in its words.
  const std::string& cause() const { return cause_; }

 private:
  std::optional<ReadOnlyFolder> readOnly_;
  int fd_ = -1;
  bool immutable_ = false;
  std::string cause_;
};

}  // namespace pavisk::testing
