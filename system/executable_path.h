#ifndef TEVRA_SYSTEM_EXECUTABLE_PATH_H_
#define TEVRA_SYSTEM_EXECUTABLE_PATH_H_

#include <string>

namespace tevra {

/// The characters that end a directory in a path on this system.
extern const char* const kDirectorySeparators;

/// Returns the full path of the running executable as the operating system
/// gives it (never from argv[0], so a run through PATH or a symbolic link
/// finds the real file), or an empty text when it can't be had.
std::string ExecutablePath();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXECUTABLE_PATH_H_
