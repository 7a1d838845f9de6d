#include "system/console.h"

#include <fcntl.h>
#include <io.h>

namespace tevra {

// Handles of closed streams are never reused for files there, and there is
// no SIGPIPE: nothing to prepare.
void PrepareStandardStreams() {}

bool StandardOutputTakesUtf8() { return false; }

std::FILE* BinaryStandardOutput() {
  // A closed standard output has no descriptor to set.
  if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

std::FILE* BinaryStandardError() {
  if (_fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
  return stderr;
}

}  // namespace tevra
