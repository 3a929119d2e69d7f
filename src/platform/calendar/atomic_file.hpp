#pragma once

#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pavisk::calendar_detail {

// Whether an atomic write waits for the disk.
enum class WriteSync {
  // The file's data and its folder are synced before the write returns.
  durable,
  // Neither: after a crash the file may be the old one, the new one, or
  // (on file systems that do not order the data before the rename) an empty
  // or partly written one. Only for files whose reader refuses a partial
  // file and can do without it.
  none,
};

// Writes `data` to `path` so that no reader ever sees a partial file: a
// temporary file in the same folder (".<name>.tmp-<pid>-<hex>", a dot-name
// that is not an item) is written and fsynced, renamed into place, and the
// folder is fsynced (without the syncs with WriteSync::none). Throws
// std::system_error on failure, naming `path` (never the temporary file);
// the temporary file is removed then. Without `mode` a replaced file keeps
// its permissions and a new one gets 0644 (less the umask); with `mode` the
// file gets exactly that mode, the umask aside: the temporary file is
// created with it less the umask, so that a private file is never readable
// by others even for a moment, and then given it whole.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::optional<mode_t> mode = std::nullopt,
                         WriteSync sync = WriteSync::durable);
// Removes one file and fsyncs its folder. Throws std::system_error.
void removeFileDurably(const std::filesystem::path& path);
// Why a file operation failed, in the system's words ("Permission denied"):
// the error code's message of a std::system_error, else what().
std::string fileSystemCause(const std::exception& error);
// A fresh random text of `hexDigits` hexadecimal digits.
std::string randomHex(size_t hexDigits);

// "<pid>-<12 hex digits>": names this process's own files, unique.
std::string processTag();
// Whether a dot-file of ours that carries a process tag after `prefix` is a
// leftover: the process that made it is gone, or the file is a day old.
// Files of this process are never leftovers (another store of this process
// may be writing them); untagged temporary files of older versions are
// leftovers once a minute old.
bool isLeftover(const std::filesystem::path& path, std::string_view prefix);
// Whether a file name is a temporary file of writeFileAtomically.
bool isTemporaryFileName(std::string_view name);

}  // namespace pavisk::calendar_detail
