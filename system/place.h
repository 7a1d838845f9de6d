#ifndef TEVRA_SYSTEM_PLACE_H_
#define TEVRA_SYSTEM_PLACE_H_

#include <cstdint>

#include "system/file_identity.h"
#include "system/native_path.h"

namespace tevra {

/// The place of a name: the directory it is in, its name there, and what
/// the system tells of that directory. TargetFile finds it, from the name
/// through its links, and NewFile makes its file there and names it; the
/// directory is held open by the TargetFile that found it, for as long as
/// it holds what it found. Each system fills the fields it has.
struct Place {
  /// POSIX: the directory, open (for reading where it may be read, which a
  /// flush of its names needs, else as a path only); -1 where it is not
  /// known.
  int directory = -1;
  /// Windows: the directory as a whole path ending with a separator,
  /// without the \\?\ prefix; empty where it is not known.
  NativePath folder;
  /// The name in the directory.
  NativePath leaf;
  /// POSIX: the directory's identity.
  FileIdentity identity;
  /// POSIX: the directory is append-only or immutable.
  bool names_fixed = false;
};

/// What a new file is given of the file it is to replace, as the system
/// told it when that file was opened: on POSIX the descriptor its extended
/// attributes are read through (-1: none), its group and its permission
/// bits; on Windows nothing (the replacement itself gives them).
struct OldFacts {
  int descriptor = -1;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_PLACE_H_
