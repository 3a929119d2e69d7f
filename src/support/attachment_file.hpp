#pragma once

// Waiting for an attachment file (a voice note, a picture) to arrive whole:
// the Messages database can list a message before its file has been written.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "support/clock.hpp"

namespace pavisk {

class AttachmentFile {
 public:
  // How long the wait pauses between two reads of the file's size.
  static constexpr double kPollInterval = 0.5;

  // Reads the file's size every half second until two reads in a row give the
  // same size of at least one byte (true), or until `timeout` seconds have
  // passed on `clock`: then answers whether anything exists at the path, so a
  // file still empty or still growing at the deadline counts as arrived and
  // its reader decides. A timeout of zero or less (or NaN) reads no size.
  // Only regular files have a size here. A stop request ends the wait at once
  // with the same answer as the deadline. Never throws.
  static bool waitUntilComplete(const std::filesystem::path& file, double timeout,
                                Clock& clock = SystemClock::shared(), std::stop_token stop = {});

  // What tells two files apart by their bytes: the size and a 64-bit
  // FNV-1a hash of the content, as "<size>:<16 hex digits>"; equal for
  // files with the same bytes. None when no regular file can be read there.
  // Not a cryptographic digest.
  static std::optional<std::string> contentDigest(const std::filesystem::path& file);
};

}  // namespace pavisk
