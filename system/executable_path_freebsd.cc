/*
 * Asks the kernel for the running program's path, from which the directory and the file's identity
 * are both derived.
 */
#include "system/executable_path.h"

#include <sys/sysctl.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tevra {

namespace {

std::string ExecutablePath() {
  int name[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  size_t size = 0;
  if (sysctl(name, 4, nullptr, &size, nullptr, 0) != 0) return {};
  std::vector<char> path(size + 1);
  if (sysctl(name, 4, path.data(), &size, nullptr, 0) != 0) return {};
  return path.data();
}

}  // namespace

NativePath ExecutableDirectory() {
  const std::string path = ExecutablePath();
  // Without a path, rfind gives npos, and npos + 1 wraps to 0, so the result is empty.
  return path.substr(0, path.rfind('/') + 1);
}

std::optional<FileIdentity> ExecutableIdentity() { return IdentityOf(ExecutablePath()); }

}  // namespace tevra
