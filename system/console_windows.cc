#include "system/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

namespace tevra {

// Handles of closed streams are never reused for files there, and there is
// no SIGPIPE: nothing to prepare.
void PrepareStandardStreams() {}

bool StandardOutputTakesUtf8() { return false; }

bool StandardOutputTakesWideText() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::size_t WriteWideToStandardOutput(std::u16string_view text) {
  const std::wstring wide(text.begin(), text.end());
  DWORD written = 0;
  if (WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr) == 0) {
    return 0;
  }
  return written;
}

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
