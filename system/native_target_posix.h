#ifndef TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_
#define TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "system/target_file.h"

namespace tevra {

/// Where a name is: the directory it is in (open for reading where it may be
/// read, which a flush of its names needs, else as a path only; -1 where it
/// is not known), its name there, whether that directory is append-only or
/// immutable, and the directory's identity.
struct NativePlace {
  int directory = -1;
  std::string leaf;
  bool names_fixed = false;
  FileIdentity identity;
};

/// What a TargetFile holds on POSIX: the descriptor of the file opened, its
/// place, and what the system told of the file when it was opened.
struct TargetFile::Native {
  int fd = -1;
  NativePlace place;
  int descriptor = -1;  // the descriptor link the name went through, if any
  struct stat info {};
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_
