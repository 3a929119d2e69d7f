#pragma once

// Files the program reads and copies, their descriptors closed on exec from
// the moment they are opened. std::ifstream and std::filesystem::copy_file
// open theirs without that, and a program started on another thread at
// that moment (a browser, the Messages helper) would keep them open.

#include <filesystem>
#include <istream>
#include <memory>
#include <streambuf>
#include <system_error>

namespace pavisk {

// A file opened for reading, bytes as they are, as an input stream. When
// it cannot be opened the stream has failed (`!in`), as an std::ifstream's
// has.
class InputFile : public std::istream {
 public:
  explicit InputFile(const std::filesystem::path& file);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

 private:
  std::unique_ptr<std::streambuf> buffer_;
};

// Copies the regular file `from` to `to`, which gets `from`'s permissions,
// as std::filesystem::copy_file does: an existing `to` is replaced when
// `replace`, else the copy fails (as it does when both name the same file).
// Throws std::filesystem::filesystem_error.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool replace = false);
// The same with the failure in `error`; false on failure.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
              std::error_code& error);

}  // namespace pavisk
