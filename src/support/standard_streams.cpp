#include "support/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace pavisk {

void openClosedStandardStreams() {
  // A new descriptor takes the lowest free number: one above 2 means that
  // all three are open. Opened closed on exec, as everything is, and let
  // through exec once it is known to be a standard stream.
  while (true) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
      return;
    if (fd > 2) {
      ::close(fd);
      return;
    }
    ::fcntl(fd, F_SETFD, 0);
  }
}

}  // namespace pavisk
