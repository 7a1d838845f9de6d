#include "system/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

// The names in dir, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Write(ReplacementFile* replacement, const std::string& bytes) {
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), replacement->file()), bytes.size());
}

TEST(ReplaceFileTest, TheNewFileTakesTheNameOnlyWhenCommitted) {
  const std::string dir = MakeTempDirectory();
  const std::string path = dir + "/sig";
  WriteFileBytes(path, "old");
  ReplacementFile replacement;
  ASSERT_TRUE(replacement.Start(path));
  Write(&replacement, "new");
  ASSERT_EQ(Names(dir).size(), 2u);
  EXPECT_EQ(Names(dir)[0].rfind(".sig.tevra-", 0), 0u);
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(ReadFileBytes(path), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});

  ASSERT_TRUE(replacement.Start(path));
  Write(&replacement, "abandoned");
  replacement.Abandon();
  EXPECT_EQ(ReadFileBytes(path), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});

  ASSERT_TRUE(replacement.Start(dir + "/fresh"));
  Write(&replacement, "first");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(ReadFileBytes(dir + "/fresh"), "first");
}

TEST(ReplaceFileTest, WhatIsNoPlainFileOfOneLinkIsLeftToBeWrittenInPlace) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  ReplacementFile replacement;
  EXPECT_FALSE(replacement.Start(dir));
  EXPECT_FALSE(replacement.Start(dir + "/no/such/dir/sig"));
  EXPECT_FALSE(replacement.Start(""));
  std::error_code error;
  fs::create_hard_link(dir + "/sig", dir + "/twin", error);
  if (!error) {
    EXPECT_FALSE(replacement.Start(dir + "/sig"));
  }
  EXPECT_EQ(Names(dir).size(), error ? 1u : 2u);
}

TEST(ReplaceFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  const std::string dir = MakeTempDirectory();
  fs::create_directory(dir + "/real");
  WriteFileBytes(dir + "/real/sig", "old");
  std::error_code error;
  fs::create_symlink("real/sig", dir + "/link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  fs::create_symlink("link", dir + "/link2", error);
  ReplacementFile replacement;
  ASSERT_TRUE(replacement.Start(dir + "/link2"));
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link2"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/sig"), "new");
  EXPECT_EQ(Names(dir + "/real"), std::vector<std::string>{"sig"});
}

TEST(ReplaceFileTest, TheNewFileKeepsThePermissions) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(dir + "/sig", mode);
  if ((fs::status(dir + "/sig").permissions() & fs::perms::all) != mode) {
    GTEST_SKIP() << "no such permission bits here";
  }
  ReplacementFile replacement;
  ASSERT_TRUE(replacement.Start(dir + "/sig"));
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(fs::status(dir + "/sig").permissions() & fs::perms::all, mode);
}

}  // namespace
}  // namespace tevra
