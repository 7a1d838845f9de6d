/*
 * POSIX paths are bytes already, so the text is a copy.
 */
#include "system/native_path.h"

namespace tevra {

std::string NativePathText(const NativePath& path) { return path; }

}  // namespace tevra
