#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "system/file.h"
#include "system/file_lock.h"
#include "testing/files.h"

namespace tevra {
namespace {

using std::chrono::milliseconds;

// A lock of the whole file by another open (a program's lockf, or what
// NFS and SMB make of another run's turn: flock there is a lock of every
// byte) covers the change's byte without being a change: it does not go
// when a change would be done, so it is not waited for.
TEST(FileLockPosixTest, AWholeFileLockIsNotAChangeToWaitFor) {
  const std::string path = MakeTempDirectory() + "/log";
  File holder, run;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(path, &holder, &writable), OpenStatus::kOpened);
  ASSERT_EQ(OpenForUpdate(path, &run, &writable), OpenStatus::kOpened);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fileno(holder.get()), F_OFD_SETLK, &whole), 0);
  FileLock change(FileLock::Which::kChange);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(change.Lock(run.get(), milliseconds(2000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(change.refused());
  // Another run's change is waited for, as ever.
  whole.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(fileno(holder.get()), F_OFD_SETLK, &whole), 0);
  FileLock other(FileLock::Which::kChange);
  ASSERT_TRUE(other.Lock(holder.get(), milliseconds(0)));
  EXPECT_FALSE(change.Lock(run.get(), milliseconds(50)));
  EXPECT_FALSE(change.refused());
}

// A user who may only read the log can still lock its change's byte for
// reading, which no run does: that is no change to wait for either, or
// every run would wait and then write no entry.
TEST(FileLockPosixTest, AReaderOnTheChangesByteIsNotWaitedFor) {
  const std::string path = MakeTempDirectory() + "/log";
  File reader, run;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(path, &run, &writable), OpenStatus::kOpened);
  ASSERT_EQ(OpenForReading(path, &reader), OpenStatus::kOpened);
  struct flock byte {};
  byte.l_type = F_RDLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = std::numeric_limits<off_t>::max() / 2 + 1;  // the change's byte
  byte.l_len = 1;
  ASSERT_EQ(fcntl(fileno(reader.get()), F_OFD_SETLK, &byte), 0);
  FileLock change(FileLock::Which::kChange);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(change.Lock(run.get(), milliseconds(2000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(change.refused());
}

}  // namespace
}  // namespace tevra
