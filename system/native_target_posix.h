#ifndef TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_
#define TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "system/target_file.h"

namespace tevra {

/// What a TargetFile holds on POSIX: the descriptor of the file opened, the
/// directory its name is in (open for reading where it may be read, which a
/// flush of its names needs, else as a path) and its name there, and what
/// the system told of the file when it was opened.
struct TargetFile::Native {
  int fd = -1;
  int directory = -1;  // -1: the place is not known
  std::string leaf;
  bool names_fixed = false;  // an append-only or immutable directory
  struct stat info {};
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_TARGET_POSIX_H_
