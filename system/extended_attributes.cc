#include "system/extended_attributes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tevra {
namespace {

// Reads what get(buffer, size) gives into *bytes, however large, and says
// what it met (kNone: all read): a buffer found too small is asked the size
// it needs (a call with a buffer of size 0 gives the size alone, never the
// bytes), which may grow meanwhile, kReadAttempts times.
template <typename Get>
ErrorKind ReadAll(Get get, std::vector<char>* bytes) {
  constexpr int kReadAttempts = 4;
  bytes->resize(std::max<std::size_t>(bytes->capacity(), 256));
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const AttributeSteps::Got got = get(bytes->data(), bytes->size());
    if (got.failure == ErrorKind::kNone) {
      bytes->resize(got.bytes);
      return ErrorKind::kNone;
    }
    if (got.failure != ErrorKind::kOutOfRange) return got.failure;
    const AttributeSteps::Got needed = get(nullptr, 0);
    if (needed.failure != ErrorKind::kNone) return needed.failure;
    bytes->resize(needed.bytes + 1);
  }
  return ErrorKind::kOutOfRange;
}

// Calls each(name) for each NUL-ended name of names, until one says false.
template <typename Each>
bool ForEachName(const std::vector<char>& names, Each each) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    if (!each(names.data() + at)) return false;
  }
  return true;
}

bool Lists(const std::vector<char>& names, const char* wanted) {
  return !ForEachName(names, [wanted](const char* name) { return std::strcmp(name, wanted) != 0; });
}

// What to has that from lacks goes: a new file takes the default ACL of
// its directory as its own, which would give others a right to it the old
// file did not give them.
bool DropOthers(AttributeSteps& steps, const std::vector<char>& kept, int to) {
  std::vector<char> names;
  const ErrorKind listed =
      ReadAll([&](char* buffer, std::size_t size) { return steps.List(to, buffer, size); }, &names);
  if (listed != ErrorKind::kNone) return listed == ErrorKind::kNotSupported;
  return ForEachName(names, [&](const char* name) {
    if (Lists(kept, name) || std::strncmp(name, "security.", 9) == 0) return true;
    const ErrorKind removed = steps.Remove(to, name);
    return removed == ErrorKind::kNone || removed == ErrorKind::kMissing;
  });
}

}  // namespace

bool CopyExtendedAttributes(AttributeSteps& steps, int from, int to) {
  // Most files have none: one call with a buffer on hand tells.
  std::vector<char> names;
  const ErrorKind listed = ReadAll(
      [&](char* buffer, std::size_t size) { return steps.List(from, buffer, size); }, &names);
  if (listed != ErrorKind::kNone) {
    if (listed != ErrorKind::kNotSupported) return false;
    names.clear();
  }
  std::vector<char> value, present;
  const bool given = ForEachName(names, [&](const char* name) {
    const auto get = [&steps, name](int fd) {
      return [&steps, fd, name](char* buffer, std::size_t size) {
        return steps.Get(fd, name, buffer, size);
      };
    };
    if (ReadAll(get(from), &value) != ErrorKind::kNone) return false;
    // A security label the system gave the new file already is left alone:
    // only the system may set it otherwise.
    if (ReadAll(get(to), &present) == ErrorKind::kNone && present == value) return true;
    return steps.Set(to, name, value.data(), value.size()) == ErrorKind::kNone;
  });
  return given && DropOthers(steps, names, to);
}

}  // namespace tevra
