#include "system/console.h"

#include <fcntl.h>
#include <io.h>

namespace tevra {

std::FILE* BinaryStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

}  // namespace tevra
