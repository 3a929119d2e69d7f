#pragma once

// One program per data folder: an exclusive lock on the file "quenbo.lock"
// in the data folder, taken at start and held for the run. The kernel lets
// go of it however the process ends (SIGKILL and crashes included), so a
// lock file left behind by a dead process never stops the next start. The
// holder writes its process id into the file for the one that finds it
// taken. The descriptor is closed on exec, so no program the application
// starts ever holds the lock.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pavisk {

class DataFolderLock {
 public:
  // The lock, or what stands in the way as the sentence to print.
  struct Outcome {
    std::unique_ptr<DataFolderLock> lock;
    std::string problem;
  };

  // Takes the lock on `folder` (which must exist) without waiting.
  static Outcome acquire(const std::filesystem::path& folder);
  // Whether a program holds the lock on `folder` now; changes nothing.
  static bool isHeld(const std::filesystem::path& folder);

  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  static constexpr const char* kFileName = "quenbo.lock";

  // "Quenbo is already running for <folder> (process <pid>)."; "(process
  // unknown)" when the holder has not said.
  static std::string alreadyRunning(const std::filesystem::path& folder, std::optional<pid_t> pid);
  // Why the lock could not be taken, from the error number of the failed call.
  static std::string cannotLock(const std::filesystem::path& folder, int error);

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pavisk
