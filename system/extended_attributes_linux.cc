#include "system/extended_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tevra {
namespace {

// Reads what get(..., buffer, size) gives into *bytes, however large.
// A call with a buffer of size 0 would give the size alone, never the bytes.
template <typename Get>
bool ReadAll(Get get, std::vector<char>* bytes) {
  bytes->resize(std::max<std::size_t>(bytes->capacity(), 256));
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t length = get(bytes->data(), bytes->size());
    if (length >= 0) {
      bytes->resize(static_cast<std::size_t>(length));
      return true;
    }
    if (errno != ERANGE) return false;
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return false;
    bytes->resize(static_cast<std::size_t>(needed) + 1);
  }
  return false;
}

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
  // Most files have none: one call with a buffer on hand tells.
  std::vector<char> names;
  if (!ReadAll([from](char* buffer, std::size_t size) { return flistxattr(from, buffer, size); },
               &names)) {
    return errno == ENOTSUP;
  }
  std::vector<char> value, present;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const auto get = [name](int fd) {
      return
          [fd, name](char* buffer, std::size_t size) { return fgetxattr(fd, name, buffer, size); };
    };
    if (!ReadAll(get(from), &value)) return false;
    // A security label the system gave the new file already is left alone:
    // only the system may set it otherwise.
    if (ReadAll(get(to), &present) && present == value) continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace tevra
