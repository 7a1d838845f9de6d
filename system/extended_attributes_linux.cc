#include "system/extended_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "system/fault_injection_posix.h"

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

bool Lists(const std::vector<char>& names, const char* wanted) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    if (std::strcmp(names.data() + at, wanted) == 0) return true;
  }
  return false;
}

// What to has that from lacks goes: a new file takes the default ACL of
// its directory as its own, which would give others a right to it the old
// file did not give them.
bool DropOthers(const std::vector<char>& kept, int to) {
  std::vector<char> names;
  if (!ReadAll([to](char* buffer, std::size_t size) { return flistxattr(to, buffer, size); },
               &names)) {
    return errno == ENOTSUP;
  }
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (Lists(kept, name) || std::strncmp(name, "security.", 9) == 0) continue;
    if (Checked(SystemCall::kSetAttribute, [&] { return fremovexattr(to, name); }) != 0 &&
        errno != ENODATA) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
  // Most files have none: one call with a buffer on hand tells.
  std::vector<char> names;
  if (!ReadAll([from](char* buffer, std::size_t size) { return flistxattr(from, buffer, size); },
               &names)) {
    if (errno != ENOTSUP) return false;
    names.clear();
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
    if (Checked(SystemCall::kSetAttribute,
                [&] { return fsetxattr(to, name, value.data(), value.size(), 0); }) != 0) {
      return false;
    }
  }
  return DropOthers(names, to);
}

}  // namespace tevra
