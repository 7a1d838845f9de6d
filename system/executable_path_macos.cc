#include "system/executable_path.h"

#include <mach-o/dyld.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace tevra {

std::filesystem::path ExecutableDirectory() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  char real[PATH_MAX];
  if (realpath(path.data(), real) == nullptr) return {};
  return std::filesystem::path(real).parent_path();
}

}  // namespace tevra
