#include "system/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "system/file.h"
#include "testing/files.h"

namespace tevra {
namespace {

TEST(FileIdentityTest, NamesOfOneFileShareItsIdentity) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/a", "a");
  WriteFileBytes(dir + "/b", "a");
  const std::optional<FileIdentity> a = IdentityOf(dir + "/a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(IdentityOf(dir + "/./a"), a);
  EXPECT_NE(IdentityOf(dir + "/b"), a);
  EXPECT_EQ(IdentityOf(dir + "/none"), std::nullopt);
  EXPECT_EQ(IdentityOf(dir + "/a" + std::string("\0", 1)), std::nullopt);
  File file;
  FileFacts facts;
  ASSERT_EQ(OpenForReading(dir + "/a", &file, &facts), OpenStatus::kOpened);
  EXPECT_EQ(facts.identity, a);
  EXPECT_TRUE(IsOneOf(a, {*IdentityOf(dir + "/b"), *a}));
  EXPECT_FALSE(IsOneOf(std::nullopt, {*a}));

  std::error_code error;
  std::filesystem::create_symlink(dir + "/a", dir + "/link", error);
  if (!error) {
    EXPECT_EQ(IdentityOf(dir + "/link"), a);
  }
  std::filesystem::create_hard_link(dir + "/a", dir + "/hard", error);
  if (!error) {
    EXPECT_EQ(IdentityOf(dir + "/hard"), a);
  }
}

}  // namespace
}  // namespace tevra
