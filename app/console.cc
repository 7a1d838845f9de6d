/*
 * On Windows, switches stdout to binary mode at each call before returning it.
 */
#include "app/console.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tevra {

std::FILE* BinaryStandardOutput() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return stdout;
}

}  // namespace tevra
