#include "system/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace tevra {
namespace {

// Standard output's descriptor stays the same for the whole run, so whether
// it is a terminal is asked once.
bool StandardOutputIsTerminal() {
  static const bool terminal = isatty(1) == 1;
  return terminal;
}

}  // namespace

void PrepareStandardStreams() {
  // One call tells which of the three are closed: poll marks them invalid.
  pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(streams, 3, 0) > 0) {
    for (const pollfd& stream : streams) {
      if ((stream.revents & POLLNVAL) == 0) continue;
      // The lowest free descriptor is the closed stream's own. Opened for
      // reading only, it fails every write, as the closed stream did: what
      // the run writes there is not taken for shown.
      const int null_device = open("/dev/null", O_RDONLY);
      if (null_device != -1 && null_device != stream.fd) close(null_device);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StandardOutputTakesUtf8() { return StandardOutputIsTerminal(); }

bool StandardOutputTakesWideText() { return false; }

std::size_t WriteWideToStandardOutput(std::u16string_view /*text*/) { return 0; }

// Standard output already passes bytes through as they are. It is given
// the buffer the C library would make at its first write (by lines on a
// terminal, whole otherwise), which spares the library asking the system
// again what standard output is.
std::FILE* BinaryStandardOutput() {
  static char buffer[4096];
  std::setvbuf(stdout, buffer, StandardOutputIsTerminal() ? _IOLBF : _IOFBF, sizeof buffer);
  return stdout;
}

std::FILE* BinaryStandardError() { return stderr; }

}  // namespace tevra
