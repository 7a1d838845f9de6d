#include "system/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system/fault_injection.h"
#include "system/file.h"
#include "testing/files.h"

namespace tevra {
namespace {

using std::chrono::milliseconds;

// Two runs' opens of one file.
class FileLockTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = MakeTempDirectory() + "/log";
    bool writable = false;
    ASSERT_EQ(OpenForUpdate(path, &first_, &writable), OpenStatus::kOpened);
    ASSERT_EQ(OpenForUpdate(path, &second_, &writable), OpenStatus::kOpened);
  }

  File first_, second_;
};

TEST_F(FileLockTest, OneHolderAtATime) {
  for (const FileLock::Which which : {FileLock::Which::kTurn, FileLock::Which::kChange}) {
    FileLock held(which), waiting(which);
    ASSERT_TRUE(held.Lock(first_.get(), milliseconds(0)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.Lock(second_.get(), milliseconds(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
    held.Unlock();
    EXPECT_TRUE(waiting.Lock(second_.get(), milliseconds(100)));
  }
}

// The turn held by one run keeps no other from its change, and the other
// way round; one open may hold both.
TEST_F(FileLockTest, TheTurnAndTheChangeAreApart) {
  FileLock turn(FileLock::Which::kTurn), change(FileLock::Which::kChange);
  FileLock other_turn(FileLock::Which::kTurn), other_change(FileLock::Which::kChange);
  ASSERT_TRUE(turn.Lock(first_.get(), milliseconds(0)));
  EXPECT_TRUE(other_change.Lock(second_.get(), milliseconds(0)));
  EXPECT_FALSE(change.Lock(first_.get(), milliseconds(0)));
  other_change.Unlock();
  EXPECT_TRUE(change.Lock(first_.get(), milliseconds(0)));
  EXPECT_FALSE(other_turn.Lock(second_.get(), milliseconds(0)));
  change.Unlock();
  EXPECT_FALSE(other_turn.Lock(second_.get(), milliseconds(0)));
  turn.Unlock();
  EXPECT_TRUE(other_turn.Lock(second_.get(), milliseconds(0)));
}

// A lock that the file system refuses (ENOLCK: NFS without its lock daemon)
// is told apart from one that is busy, and not waited for.
TEST_F(FileLockTest, ARefusedLockIsNotABusyOne) {
  FileLock held, waiting;
  InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(held.Lock(first_.get(), milliseconds(2000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(held.refused());
  ClearFailures();
  ASSERT_TRUE(held.Lock(first_.get(), milliseconds(0)));
  EXPECT_FALSE(held.refused());
  EXPECT_FALSE(waiting.Lock(second_.get(), milliseconds(0)));
  EXPECT_FALSE(waiting.refused());
}

// What an attempt met comes to: only the system's word that another holds
// the lock is waited for, and for the change only while what holds its byte
// is a lock like its own (another run's change), not a lock of the whole
// file (a program's lockf, NFS's and SMB's flock), of more bytes or for
// reading (which anyone who may read the file can take).
TEST(FileLockJudgeTest, OnlyAnotherRunsLockIsWaitedFor) {
  using Attempt = FileLock::Attempt;
  using Holder = FileLock::Holder;
  const FileLock::Range change{1000, 1};
  const std::optional<Holder> none;
  const struct {
    FileLock::Which which;
    ErrorKind failure;
    std::optional<Holder> holder;
    Attempt attempt;
  } cases[] = {
      {FileLock::Which::kTurn, ErrorKind::kNone, none, Attempt::kLocked},
      {FileLock::Which::kTurn, ErrorKind::kLocked, none, Attempt::kBusy},
      {FileLock::Which::kTurn, ErrorKind::kInterrupted, none, Attempt::kBusy},
      {FileLock::Which::kTurn, ErrorKind::kNoLocks, none, Attempt::kRefused},
      {FileLock::Which::kTurn, ErrorKind::kNotSupported, none, Attempt::kRefused},
      {FileLock::Which::kChange, ErrorKind::kNone, none, Attempt::kLocked},
      {FileLock::Which::kChange, ErrorKind::kLocked, Holder{true, change}, Attempt::kBusy},
      {FileLock::Which::kChange, ErrorKind::kDenied, Holder{true, change}, Attempt::kRefused},
      {FileLock::Which::kTurn, ErrorKind::kDenied, none, Attempt::kRefused},
      {FileLock::Which::kChange, ErrorKind::kLocked, none, Attempt::kBusy},
      {FileLock::Which::kChange, ErrorKind::kLocked, Holder{true, {0, 0}}, Attempt::kCovered},
      {FileLock::Which::kChange, ErrorKind::kLocked, Holder{true, {1000, 2}}, Attempt::kCovered},
      {FileLock::Which::kChange, ErrorKind::kLocked, Holder{true, {999, 1}}, Attempt::kCovered},
      {FileLock::Which::kChange, ErrorKind::kLocked, Holder{false, change}, Attempt::kCovered},
      {FileLock::Which::kChange, ErrorKind::kNoLocks, Holder{true, change}, Attempt::kRefused},
      {FileLock::Which::kChange, ErrorKind::kInvalid, none, Attempt::kRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileLock::Judge(c.which, c.failure, c.holder, change), c.attempt)
        << static_cast<int>(c.which) << " " << static_cast<int>(c.failure) << " "
        << (c.holder ? c.holder->range.start : -1);
  }
}

// Writers that append to one file at once, each through an open of its
// own, each append under the change lock: none writes where another did,
// even where the system's end-of-file write is "find the size, then write
// there" (wine, where the same writers without the lock lost 283 of these
// 6,000 lines).
TEST(FileLockAppendTest, AppendsUnderTheChangeNeverWriteOverEachOther) {
  const std::string path = MakeTempDirectory() + "/log";
  constexpr int kWriters = 3;
  constexpr int kLines = 2000;
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&path, writer] {
      File file;
      bool writable = false;
      if (OpenForUpdate(path, &file, &writable) != OpenStatus::kOpened) return;
      const std::string line = std::to_string(writer) + "\r\n";
      for (int i = 0; i < kLines; ++i) {
        FileLock change(FileLock::Which::kChange);
        if (!change.Lock(file.get(), std::chrono::seconds(10))) return;
        AppendToFile(file.get(), line.data(), line.size());
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(ReadFileBytes(path).size(), std::size_t{kWriters} * kLines * 3);
}

}  // namespace
}  // namespace tevra
