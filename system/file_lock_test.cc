#include "system/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "system/fault_injection.h"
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

// A lock that the file system refuses (ENOLCK: NFS without its lock daemon)
// is told apart from one that is busy, and not waited for.
TEST(FileLockTest, ARefusedLockIsNotABusyOne) {
  const std::string path = MakeTempDirectory() + "/log";
  File first, second;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(path, &first, &writable), OpenStatus::kOpened);
  ASSERT_EQ(OpenForUpdate(path, &second, &writable), OpenStatus::kOpened);
  FileLock held, waiting;
  InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(held.Lock(first.get(), milliseconds(2000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(held.refused());
  ClearFailures();
  ASSERT_TRUE(held.Lock(first.get(), milliseconds(0)));
  EXPECT_FALSE(held.refused());
  EXPECT_FALSE(waiting.Lock(second.get(), milliseconds(0)));
  EXPECT_FALSE(waiting.refused());
}

}  // namespace
}  // namespace tevra
