/*
 * Opens files for reading and copies regular files through raw POSIX descriptors, all opened with
 * O_CLOEXEC. InputFile hands its descriptor to a stdio_filebuf that then feeds the stream. The
 * copy checks both ends through their open descriptors before it empties the target, then moves
 * the bytes, sets the mode and closes.
 */
#include "support/cloexec_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ext/stdio_filebuf.h>

namespace pavisk {

namespace {

using InputFileBuffer = __gnu_cxx::stdio_filebuf<char>;

// Closes a descriptor when it goes out of scope.
struct CopiedFileDescriptor {
  int fd = -1;
  ~CopiedFileDescriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

}  // namespace

// The istream base is built before buffer_, so it starts with a null buffer and badbit set; the
// rdbuf call at the end attaches the real buffer and clears that state.
InputFile::InputFile(const std::filesystem::path& file) : std::istream(nullptr) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  // The buffer owns the descriptor from here and closes it.
  auto buffer = std::make_unique<InputFileBuffer>(fd, std::ios::in | std::ios::binary, BUFSIZ);
  if (!buffer->is_open()) {
    ::close(fd);
    setstate(std::ios::failbit);
    return;
  }
  buffer_ = std::move(buffer);
  rdbuf(buffer_.get());
}

InputFile::~InputFile() = default;

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
              std::error_code& error) {
  error.clear();
  // Must run right after the failing call, while errno is still its own. The descriptors close
  // only after `error` is set, so their close cannot change it.
  const auto failed = [&error] {
    error = std::error_code(errno, std::generic_category());
    return false;
  };
  CopiedFileDescriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0)
    return failed();
  struct stat source {};
  if (::fstat(in.fd, &source) != 0)
    return failed();
  if (!S_ISREG(source.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return false;
  }
  // Opened without truncating: the same file under another name is found
  // before anything of it is lost.
  CopiedFileDescriptor out{
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? 0 : O_EXCL), S_IWUSR)};
  if (out.fd < 0)
    return failed();
  struct stat target {};
  if (::fstat(out.fd, &target) != 0)
    return failed();
  // Device and inode together identify a file, so hard links and symlinks to the source are caught
  // too. This matters only with `replace`, as O_EXCL has already refused an existing target.
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    error = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return false;
  }
  if (::ftruncate(out.fd, 0) != 0)
    return failed();
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(in.fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return failed();
    if (got == 0)
      break;
    // A write may take fewer bytes than asked: if 40000 of 65536 go out, the next round sends the
    // remaining 25536.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(out.fd, chunk + written, static_cast<std::size_t>(got - written));
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0)
        return failed();
      written += put;
    }
  }
  // A new target has only owner write permission until its content is complete. The mask keeps the
  // permission, setuid, setgid and sticky bits and drops the file type.
  if (::fchmod(out.fd, source.st_mode & 07777) != 0)
    return failed();
  // The guard gives up the descriptor first, so it is not closed twice. Closing by hand lets a
  // write error reported only at close fail the copy.
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0)
    return failed();
  return true;
}

void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  std::error_code error;
  if (!copyFile(from, to, replace, error))
    throw std::filesystem::filesystem_error("cannot copy file", from, to, error);
}

}  // namespace pavisk
