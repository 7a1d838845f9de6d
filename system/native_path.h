#ifndef TEVRA_SYSTEM_NATIVE_PATH_H_
#define TEVRA_SYSTEM_NATIVE_PATH_H_

#include <string>
#include <string_view>

namespace tevra {

/// The characters of a path as this system's file functions take it, so that
/// it can name any file however long: bytes on POSIX, UTF-16 on Windows (the
/// build defines TEVRA_NATIVE_CHAR).
using NativeChar = TEVRA_NATIVE_CHAR;

/// A path that the system gave, not one from the settings.
using NativePath = std::basic_string<NativeChar>;

/// directory, which ends with a separator, followed by name, which is ASCII.
inline NativePath InDirectory(const NativePath& directory, std::string_view name) {
  return directory + NativePath(name.begin(), name.end());
}

/// path as text for a message: its bytes on POSIX, the ANSI code page's
/// characters on Windows ("?" for one it lacks).
std::string NativePathText(const NativePath& path);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_PATH_H_
