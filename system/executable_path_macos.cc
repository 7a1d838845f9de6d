#include "system/executable_path.h"

#include <mach-o/dyld.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace tevra {

namespace {

std::string ExecutablePath() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  char real[PATH_MAX];
  if (realpath(path.data(), real) == nullptr) return {};
  return real;
}

}  // namespace

std::filesystem::path ExecutableDirectory() {
  return std::filesystem::path(ExecutablePath()).parent_path();
}

std::optional<FileIdentity> ExecutableIdentity() { return IdentityOf(ExecutablePath()); }

}  // namespace tevra
