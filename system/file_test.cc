#include "system/file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files.h"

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
    std::uint64_t size = 0;
    EXPECT_EQ(OpenForReading(c.path, &file, &size), c.status) << c.path;
    EXPECT_EQ(file.get() != nullptr, c.status == OpenStatus::kOpened) << c.path;
    if (c.status == OpenStatus::kOpened) {
      EXPECT_EQ(size, 3u);
    }
  }
}

}  // namespace
}  // namespace tevra
