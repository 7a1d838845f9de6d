#include "system/extended_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace tevra {
namespace {

using Attributes = std::map<std::string, std::string>;

// Two files' attributes, the old one's at descriptor 1, the new one's at 2;
// the system refuses to set security labels, and fails as a case says.
class FakeAttributes final : public AttributeSteps {
 public:
  Got List(int fd, char* buffer, std::size_t size) override {
    if (list_failure != ErrorKind::kNone) return {0, list_failure};
    std::string names;
    for (const auto& [name, value] : files[fd]) names += name + '\0';
    return Answer(names, buffer, size);
  }
  Got Get(int fd, const char* name, char* buffer, std::size_t size) override {
    const auto found = files[fd].find(name);
    if (found == files[fd].end()) return {0, ErrorKind::kMissing};
    return Answer(found->second, buffer, size);
  }
  ErrorKind Set(int fd, const char* name, const char* value, std::size_t size) override {
    ++sets;
    if (std::strncmp(name, "security.", 9) == 0) return ErrorKind::kNotPermitted;
    if (set_failure != ErrorKind::kNone) return set_failure;
    files[fd][name] = std::string(value, size);
    return ErrorKind::kNone;
  }
  ErrorKind Remove(int fd, const char* name) override {
    if (remove_gone) return ErrorKind::kMissing;
    return files[fd].erase(name) == 1 ? ErrorKind::kNone : ErrorKind::kMissing;
  }
  // As the system answers: the size alone when asked with no buffer, the
  // bytes where they fit, else a buffer too small.
  static Got Answer(const std::string& bytes, char* buffer, std::size_t size) {
    if (size == 0) return {bytes.size(), ErrorKind::kNone};
    if (size < bytes.size()) return {0, ErrorKind::kOutOfRange};
    std::copy(bytes.begin(), bytes.end(), buffer);
    return {bytes.size(), ErrorKind::kNone};
  }

  std::map<int, Attributes> files;
  ErrorKind list_failure = ErrorKind::kNone;
  ErrorKind set_failure = ErrorKind::kNone;
  bool remove_gone = false;
  int sets = 0;
};

// The new file ends with the old one's attributes whatever their size, the
// ACL its directory gave it gone, its own security label kept; a label
// already as the old one's is not set again. A file system that keeps none
// copies nothing and fails nothing; a list or a set that fails fails.
TEST(ExtendedAttributesTest, TheNewFileGetsTheOldOnesAndOnlyThose) {
  const std::string acl("\x02\x00\x00\x00", 4);
  const std::string long_value(1000, 'v');
  const Attributes old_ones = {{"user.note", long_value}, {"system.posix_acl_access", acl}};
  const Attributes label = {{"security.selinux", "user_u:object_r:home_t"}};
  const struct {
    Attributes old_file, new_file;
    ErrorKind list_failure, set_failure;
    bool remove_gone;
    bool copied;
    Attributes after;
  } cases[] = {
      {old_ones,
       {{"system.posix_acl_access", "inherited"}, {"user.earlier", "x"}, *label.begin()},
       ErrorKind::kNone,
       ErrorKind::kNone,
       false,
       true,
       {{"user.note", long_value}, {"system.posix_acl_access", acl}, *label.begin()}},
      {label, label, ErrorKind::kNone, ErrorKind::kNone, false, true, label},
      {{}, {}, ErrorKind::kNotSupported, ErrorKind::kNone, false, true, {}},
      {old_ones, {}, ErrorKind::kDenied, ErrorKind::kNone, false, false, {}},
      {old_ones, {}, ErrorKind::kNone, ErrorKind::kNoSpace, false, false, {}},
      {{},
       {{"user.earlier", "x"}},
       ErrorKind::kNone,
       ErrorKind::kNone,
       true,
       true,
       {{"user.earlier", "x"}}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    FakeAttributes steps;
    steps.files = {{1, c.old_file}, {2, c.new_file}};
    steps.list_failure = c.list_failure;
    steps.set_failure = c.set_failure;
    steps.remove_gone = c.remove_gone;
    EXPECT_EQ(CopyExtendedAttributes(steps, 1, 2), c.copied);
    if (c.copied) {
      EXPECT_EQ(steps.files[2], c.after);
    }
    if (c.old_file == label) {
      EXPECT_EQ(steps.sets, 0);
    }
  }
}

}  // namespace
}  // namespace tevra
