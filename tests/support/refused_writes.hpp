#pragma once

// Ways to make the file system refuse a write, for tests of what a failed
// operation leaves behind. Permissions do not stop root (CI may run as root):
// tests that rely on them skip there, and the size limit works for everyone.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace pavisk::testing
