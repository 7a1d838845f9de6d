/*
 * Checks opening, identity and positioned reads and writes against real files, in temporary
 * directories that the tests fill themselves. An open is judged by its outcome, missing,
 * unreadable or opened, and the File may hold a stream only after the last. Links, a FIFO and an
 * endless device are tried just where the system offers them, so coverage varies by platform.
 */
#include "system/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

TEST(FileTest, TellsMissingFromUnreadable) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/text", "abc");
  const struct {
    std::string path;
    OpenStatus status;
  } cases[] = {
      {"", OpenStatus::kMissing},
      {dir + "/none", OpenStatus::kMissing},
      {dir + "/none/deeper", OpenStatus::kMissing},
      {dir, OpenStatus::kUnreadable},
      {dir + "/text", OpenStatus::kOpened},
      // A NUL would end the name early and open dir/text.
      {dir + "/text" + std::string("\0.bak", 5), OpenStatus::kMissing},
  };
  for (const auto& c : cases) {
    File file;
    FileFacts facts;
    EXPECT_EQ(OpenForReading(c.path, &file, &facts), c.status) << c.path;
    EXPECT_EQ(file.get() != nullptr, c.status == OpenStatus::kOpened) << c.path;
    if (c.status == OpenStatus::kOpened) {
      EXPECT_EQ(facts.size, 3u);
      EXPECT_EQ(facts.identity, IdentityOf(dir + "/text"));
    }
  }
}

TEST(FileTest, TheDirectoryPartEndsAtTheLastSlash) {
  // Without a slash the directory is ".", and a slash at the very start is kept: "/sig" gives "/",
  // not an empty string.
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"sig", "."}, {"/sig", "/"}, {"/a/b/sig", "/a/b"}, {"a/sig", "a"}, {"a/", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
}

TEST(FileTest, NamesOfOneFileShareItsIdentity) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/a", "a");
  WriteFileBytes(dir + "/b", "a");
  const std::optional<FileIdentity> a = IdentityOf(dir + "/a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(IdentityOf(dir + "/./a"), a);
  // b holds the same byte as a: equal contents must not make two files one.
  EXPECT_NE(IdentityOf(dir + "/b"), a);
  EXPECT_EQ(IdentityOf(dir + "/none"), std::nullopt);
  // Cut at the NUL, this name would be that of a and get its identity.
  EXPECT_EQ(IdentityOf(dir + "/a" + std::string("\0", 1)), std::nullopt);
  std::error_code error;
  // With an error code, a link that can't be made here skips its check instead of throwing.
  std::filesystem::create_symlink(dir + "/a", dir + "/link", error);
  if (!error) {
    EXPECT_EQ(IdentityOf(dir + "/link"), a);
  }
  std::filesystem::create_hard_link(dir + "/a", dir + "/hard", error);
  if (!error) {
    EXPECT_EQ(IdentityOf(dir + "/hard"), a);
  }
}

TEST(FileTest, ReadsOnlyRegularFilesAndNeverWaits) {
  const std::string dir = MakeTempDirectory();
  std::vector<std::string> others = {dir};
  // Opening a FIFO for reading normally blocks until a writer comes, so an open that waited would
  // hang the test.
  if (MakeFifo(dir + "/fifo")) others.push_back(dir + "/fifo");
  if (!EndlessDevice().empty()) others.push_back(EndlessDevice());
  for (const std::string& path : others) {
    File file;
    bool writable = true;
    EXPECT_EQ(OpenForReading(path, &file), OpenStatus::kUnreadable) << path;
    EXPECT_EQ(OpenForUpdate(path, &file, &writable), OpenStatus::kUnreadable) << path;
    EXPECT_EQ(file.get(), nullptr) << path;
  }
}

TEST(FileTest, UpdateCreatesAMissingFileAndKeepsAnOldOne) {
  const std::string dir = MakeTempDirectory();
  File file;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(dir + "/new", &file, &writable), OpenStatus::kOpened);
  EXPECT_TRUE(writable);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir + "/new"), "");
  WriteFileBytes(dir + "/old", "12345");
  FileFacts facts;
  ASSERT_EQ(OpenForUpdate(dir + "/old", &file, &writable, &facts), OpenStatus::kOpened);
  EXPECT_EQ(facts.size, 5u);
  char bytes[3] = {};
  ASSERT_TRUE(ReadAt(file.get(), 1, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "234");
  EXPECT_FALSE(ReadAt(file.get(), 4, bytes, 2));  // one byte short
  // Offset 6 is past the five bytes, so the file grows to 7 with a gap at 5; cutting it to 2
  // leaves "12", and "ab" at 2 makes "12ab".
  ASSERT_TRUE(WriteAt(file.get(), 6, "x", 1));
  ASSERT_TRUE(TruncateFile(file.get(), 2));
  ASSERT_TRUE(WriteAt(file.get(), 2, "ab", 2));
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir + "/old"), "12ab");
  FileFacts by_name;
  ASSERT_TRUE(FactsOfPath(dir + "/old", &by_name));
  EXPECT_EQ(by_name.size, 4u);
  // Writing and cutting happen in place, so the identity told at the open still holds.
  EXPECT_EQ(by_name.identity, facts.identity);
  EXPECT_FALSE(FactsOfPath(dir + "/none", &by_name));
  EXPECT_EQ(OpenForUpdate(dir + "/none/new", &file, &writable), OpenStatus::kMissing);
}

}  // namespace
}  // namespace tevra
