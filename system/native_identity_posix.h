#ifndef TEVRA_SYSTEM_NATIVE_IDENTITY_POSIX_H_
#define TEVRA_SYSTEM_NATIVE_IDENTITY_POSIX_H_

#include <sys/stat.h>

#include <cstdint>

#include "system/file_identity.h"

namespace tevra {

/// The identity of the file that the system described in info.
inline FileIdentity IdentityOfStat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_IDENTITY_POSIX_H_
