#include "system/file_identity.h"

#include <sys/stat.h>

#include "system/file.h"

namespace tevra {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (!IsUsablePath(path) || stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tevra
