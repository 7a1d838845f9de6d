/*
 * Asks the dynamic loader for the program's path and resolves its links, so that the directory and
 * identity are the real file's.
 */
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
  // Given no room, the call only sets size to the length needed.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  char real[PATH_MAX];
  if (realpath(path.data(), real) == nullptr) return {};
  return real;
}

}  // namespace

NativePath ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.rfind('/') + 1);
}

std::optional<FileIdentity> ExecutableIdentity() { return IdentityOf(ExecutablePath()); }

}  // namespace tevra
