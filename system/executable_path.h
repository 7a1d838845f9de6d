#ifndef TEVRA_SYSTEM_EXECUTABLE_PATH_H_
#define TEVRA_SYSTEM_EXECUTABLE_PATH_H_

#include <optional>

#include "system/file_identity.h"
#include "system/native_path.h"

namespace tevra {

/// Returns the directory that holds the running executable's real file, as
/// the operating system tells it (never from argv[0], so a run through PATH
/// or a symbolic link finds the real file), in a form this system's file
/// functions take however long it is, ending with a separator; an empty path
/// when it can't be had.
NativePath ExecutableDirectory();

/// Returns the identity of the running executable's file, so that no file
/// the program writes is the program itself; nothing when the system does
/// not tell.
std::optional<FileIdentity> ExecutableIdentity();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXECUTABLE_PATH_H_
