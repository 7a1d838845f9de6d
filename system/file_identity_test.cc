#include "system/file_identity.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

TEST(FileIdentityTest, AFileIsOneOfAListWhenVolumeAndIndexBothMatch) {
  const FileIdentity a{1, 7};
  const struct {
    std::optional<FileIdentity> file;
    std::vector<FileIdentity> files;
    bool one_of;
  } cases[] = {
      {a, {{2, 9}, a}, true},
      {a, {{1, 8}, {2, 7}}, false},  // the same index on another volume is another file
      {a, {}, false},
      {std::nullopt, {a}, false},  // an unknown file is none of them
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOneOf(c.file, c.files), c.one_of) << c.files.size();
  }
}

}  // namespace
}  // namespace tevra
