/*
 * Turns a path into an identity through stat, so a link and its target give the same one.
 */
#include "system/file_identity.h"

#include <sys/stat.h>

#include "system/file.h"
#include "system/native_identity_posix.h"

namespace tevra {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (!IsUsablePath(path) || stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOfStat(info);
}

}  // namespace tevra
