#include "system/console.h"

namespace tevra {

// Standard output already passes bytes through as they are.
std::FILE* BinaryStandardOutput() { return stdout; }

}  // namespace tevra
