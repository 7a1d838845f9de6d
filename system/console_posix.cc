#include "system/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tevra {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself.
    const int null_device = open("/dev/null", O_RDWR);
    if (null_device != -1 && null_device != fd) close(null_device);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

// Standard output already passes bytes through as they are.
std::FILE* BinaryStandardOutput() { return stdout; }

}  // namespace tevra
