#include "testing/special_files.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tevra {

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::string EndlessDevice() { return access("/dev/zero", R_OK) == 0 ? "/dev/zero" : ""; }

void CloseUnderneath(std::FILE* file) { close(fileno(file)); }

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::string GetAttribute(const std::string& path, const std::string& name) {
  std::string value(4096, '\0');
  const ssize_t length = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
  if (length < 0) return "<none>";
  value.resize(static_cast<std::size_t>(length));
  return value;
}

}  // namespace tevra
