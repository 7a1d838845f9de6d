#include "system/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "system/file.h"
#include "testing/files.h"

namespace tevra {
namespace {

using std::chrono::milliseconds;

TEST(FileLockTest, OneHolderAtATime) {
  const std::string path = MakeTempDirectory() + "/log";
  File first, second;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(path, &first, &writable), OpenStatus::kOpened);
  ASSERT_EQ(OpenForUpdate(path, &second, &writable), OpenStatus::kOpened);
  FileLock held, waiting;
  ASSERT_TRUE(held.Lock(first.get(), milliseconds(0)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiting.Lock(second.get(), milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  held.Unlock();
  EXPECT_TRUE(waiting.Lock(second.get(), milliseconds(100)));
}

}  // namespace
}  // namespace tevra
