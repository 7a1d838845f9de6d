#ifndef TEVRA_SYSTEM_EXECUTABLE_PATH_H_
#define TEVRA_SYSTEM_EXECUTABLE_PATH_H_

#include <optional>
#include <string_view>

#include "system/file_identity.h"
#include "system/native_path.h"

namespace tevra {

/// Returns the directory that holds the running executable's real file, as
/// the operating system tells it (never from argv[0], so a run through PATH
/// or a symbolic link finds the real file), in a form this system's file
/// functions take however long it is, ending with a separator; an empty path
/// when it can't be had.
NativePath ExecutableDirectory();

/// True where StartLinkDirectoryWith can find a link: on Linux, which tells
/// the name a program was started by.
extern const bool kFindsStartLinks;

/// What StartLinkDirectoryWith found beside the link the program was
/// started by.
struct StartLink {
  // The directory to read the companion from, or an empty path.
  NativePath directory;
  // The companion's name as the start name gives it ("/home/anna/tevra/"
  // and the companion), when one lies beside such a link.
  NativePath companion;
  // Why a companion that lies there is not to be read.
  enum class Refused { kNo, kOwner, kNames } refused = Refused::kNo;
};

/// Returns the directory of the name the program was started by (as the
/// system tells it: the name the program was run by, never argv[0], which
/// a caller chooses freely), when that name is a symbolic link that leads
/// to the running executable now and a file named companion (or a link so
/// named) lies beside it with the link's owner (with more names than one,
/// in a directory that only its owner may write); a name that leads through
/// the directory as it is now, ending with a separator, and held for the
/// run (without /proc, the directory's path). An empty directory otherwise:
/// a name that is no link, one that leads elsewhere, no such file there, one
/// that another user put there (refused: kOwner) or one with several names
/// in a directory others may write (kNames), or a system that does not tell
/// (Windows, where programs are installed for one user).
StartLink StartLinkDirectoryWith(std::string_view companion);

/// Returns the identity of the running executable's file, so that no file
/// the program writes is the program itself; nothing when the system does
/// not tell.
std::optional<FileIdentity> ExecutableIdentity();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXECUTABLE_PATH_H_
