#include "system/file_identity.h"

#include <sys/stat.h>

namespace tevra {
namespace {

FileIdentity Identity(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return Identity(info);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  return IdentityOf(path.string());
}

std::optional<FileIdentity> IdentityOf(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || fstat(fileno(file), &info) != 0) return std::nullopt;
  return Identity(info);
}

}  // namespace tevra
