#include "history/usage_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "history/reference_log_test_util.h"
#include "system/fault_injection.h"
#include "system/file.h"
#include "system/file_lock.h"
#include "system/processor.h"
#include "system/system_error.h"
#include "testing/files.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// What the update says of why it wrote no entry: its one cause, a failure.
std::string Why(const LogUpdate& update) {
  if (update.causes.size() != 1 || !update.causes.front().failure) return "<no one failure>";
  return update.causes.front().what;
}

class UsageLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    log_ = dir_ + "/tevra.log";
  }

  // Loads the log at path and, when append_after is set, appends that entry
  // to it (restarting it when restart is set); returns the number of
  // entries read.
  static std::int32_t Load(const std::string& path,
                           std::optional<MaximIndex> append_after = std::nullopt,
                           bool restart = false) {
    UsageLog log;
    const std::int32_t count = log.LoadUsageLog(path, {}).UsedCount;
    if (append_after) log.AppendUsageLog(*append_after, restart);
    return count;
  }

  // Loads the log at log_, waiting at most wait for its lock; false when it
  // could not be opened.
  bool Open(UsageLog* log, std::chrono::milliseconds wait = kUsageLogWait) {
    log->LoadUsageLog(log_, {}, wait);
    return log->identity().has_value();
  }

  // Saves bytes as the log, as an editor does: a new file renamed over it;
  // false where a file that is open can't be replaced.
  bool SaveAnew(const std::string& bytes) {
    WriteFileBytes(log_ + ".new", bytes);
    std::error_code error;
    std::filesystem::rename(log_ + ".new", log_, error);
    return !error;
  }

  std::string dir_;
  std::string log_;
};

TEST_F(UsageLogFileTest, CreatesAMissingLogAndNothingElse) {
  EXPECT_EQ(Load(log_), 0);
  EXPECT_EQ(ReadFileBytes(log_), "");

  EXPECT_EQ(Load(dir_ + "/missing/tevra.log"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));

  const std::string directory = dir_ + "/d/tevra.log";
  std::filesystem::create_directories(directory);
  EXPECT_EQ(Load(directory, 3, false), 0);
  EXPECT_EQ(Load(directory, 3, true), 0);
  EXPECT_TRUE(std::filesystem::is_directory(directory));
}

// A log that is a link to nothing gets its file made where the link leads,
// as the system makes it for any program that creates through the link.
TEST_F(UsageLogFileTest, ALinkToNothingGetsItsFileMade) {
  std::error_code error;
  std::filesystem::create_symlink(dir_ + "/target.log", log_, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(Load(log_, 3), 0);
  EXPECT_EQ(ReadFileBytes(dir_ + "/target.log"), "3\r\n");
}

TEST_F(UsageLogFileTest, PathWithANulNamesNoLog) {
  const std::string path = dir_ + "/" + std::string("\0", 1) + "tevra.log";
  EXPECT_EQ(Load(path, 3, false), 0);
  EXPECT_EQ(Load(path, 3, true), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// Each step checks where the run stands: an update ends the log (a second
// one has nothing to write), and a second reading closes the first.
TEST_F(UsageLogFileTest, EachStepChecksWhereTheRunStands) {
  WriteFileBytes(log_, "1\r\n");
  UsageLog log;
  EXPECT_EQ(log.state(), UsageLog::State::kClosed);
  EXPECT_TRUE(log.AppendUsageLog(2, false).written);  // nothing read: nothing written
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n");
  EXPECT_EQ(log.LoadUsageLog(log_, {}).UsedCount, 1);
  EXPECT_EQ(log.state(), UsageLog::State::kHolding);
  EXPECT_EQ(log.LoadUsageLog(log_, {}).UsedCount, 1);  // its own turn is given up first
  EXPECT_EQ(log.state(), UsageLog::State::kHolding);
  EXPECT_TRUE(log.AppendUsageLog(2, false).written);
  EXPECT_EQ(log.state(), UsageLog::State::kClosed);
  EXPECT_FALSE(log.identity().has_value());
  EXPECT_TRUE(log.AppendUsageLog(3, false).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n");
}

TEST_F(UsageLogFileTest, ALogThatIsAnotherFileOfTheRunIsLeftAlone) {
  WriteFileBytes(dir_ + "/maxims", "@\r\n1\r\n");
  const std::optional<FileIdentity> maxims = IdentityOf(dir_ + "/maxims");
  ASSERT_TRUE(maxims.has_value());
  UsageLog log;
  EXPECT_EQ(log.LoadUsageLog(dir_ + "/maxims", {*maxims}).UsedCount, 0);
  EXPECT_EQ(log.state(), UsageLog::State::kClosed);
  EXPECT_TRUE(log.AppendUsageLog(3, true).written);  // no log: nothing to report
  EXPECT_EQ(ReadFileBytes(dir_ + "/maxims"), "@\r\n1\r\n");
}

TEST_F(UsageLogFileTest, ReadsEntriesAsTheGeneralRuleDoesAcrossBlocks) {
  std::mt19937 random(650000);
  const char* const kForms[] = {"", "+", "-", "$", "0", "x"};
  const char* const kJunk[] = {"a", "e5", "-", "$1", "\xB3"};
  const char* const kSeparators[] = {"\r\n", "\r\n", "\r\n", " ", "\t", "\n", "\r\n\r\n"};
  const std::string kOddSeparators[] = {std::string(1, '\0'), "\x1F", "\v", "\r", " \r\n"};
  // Even rounds mix in every form; odd rounds are plain numbers of one to
  // nine digits, as most logs are, with a rare other word among them. The
  // middle four are read without vectors, as where the processor has none.
  for (int round = 0; round < 12; ++round) {
    const VectorsOff off(round / 4 == 1);
    const bool plain = round % 2 == 1;
    std::string log;
    while (log.size() < 3 * LineReader::kBlockSize / 2) {
      const auto shape = random() % 1000;
      std::string entry;
      if (plain) {
        entry = shape < 995 ? std::to_string(random()).substr(0, 1 + random() % 9)
                            : kForms[random() % 6] + std::to_string(random() % 99);
      } else {
        entry = shape < 750   ? std::to_string(1 + random() % 999999)
                : shape < 850 ? kForms[random() % 6] + std::to_string(random())
                : shape < 900 ? std::to_string(random() % 999) + kJunk[random() % 5]
                : shape < 950 ? std::string(1 + random() % 12, '9')
                              : std::string(200 + random() % 120, '7');
      }
      log += entry + (plain && random() % 50 == 0 ? kOddSeparators[random() % 5]
                                                  : std::string(kSeparators[random() % 7]));
    }
    if (round % 4 >= 2) log.pop_back();  // no line end after the last entry
    WriteFileBytes(log_, log);
    const std::vector<MaximIndex> expected = ReferenceLogEntries(log);
    UsageLog usage_log;
    const UsageHistory history = usage_log.LoadUsageLog(log_, {});
    const UsedIndexList& list = history.UsedIndices;
    EXPECT_EQ(history.UsedCount, static_cast<std::int32_t>(expected.size())) << "round " << round;
    const std::set<MaximIndex> held(expected.begin(), expected.end());
    for (MaximIndex index : expected) {
      ASSERT_TRUE(list.Holds(index)) << index;
      // A neighbour is held only when the log has it: nothing misread.
      ASSERT_EQ(list.Holds(index + 1), held.count(index + 1) == 1) << index + 1;
    }
  }
}

TEST_F(UsageLogFileTest, AppendsEntriesAndRestarts) {
  const struct {
    std::string log;
    bool restart;
    std::string after;
  } cases[] = {
      {"", false, "3\r\n"},
      {"1\r\n2\r\n", false, "1\r\n2\r\n3\r\n"},
      {"1\r\n2", false, "1\r\n2\r\n3\r\n"},
      {"1\r\n2\x1A", false, "1\r\n2\r\n3\r\n"},
      {"1\r\n\x1A"
       "garbage after the mark",
       false, "1\r\n3\r\n"},
      {"1\r\n2\r\n", true, "3\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.log);
    Load(log_, 3, c.restart);
    EXPECT_EQ(ReadFileBytes(log_), c.after) << testing::PrintToString(c.log);
  }
}

// What another program does to the log between its reading and the entry.
TEST_F(UsageLogFileTest, TheEntryGoesWhereTheLogEndsWhenItIsWritten) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::string before;
    std::function<bool(const std::string&)> meanwhile;  // false: can't be done here
    std::string after;
  } cases[] = {
      {"grew", "1\r\n",
       [](const std::string& log) {
         AppendFileBytes(log, "2\r\n4");
         return true;
       },
       "1\r\n2\r\n4\r\n3\r\n"},
      {"was cut", "1\r\n2\r\n",
       [](const std::string& log) {
         std::error_code error;
         fs::resize_file(log, 0, error);
         return !error;
       },
       "3\r\n"},
      {"got an end mark", "1\r\n",
       [](const std::string& log) {
         AppendFileBytes(log, "\x1A junk");
         return true;
       },
       "1\r\n3\r\n"},
      {"was saved anew by an editor", "1\r\n",
       [](const std::string& log) {
         WriteFileBytes(log + ".new", "1\r\n5\r\n");
         std::error_code error;
         fs::rename(log + ".new", log, error);  // Windows keeps the name of a file open
         return !error;
       },
       "1\r\n5\r\n3\r\n"},
      {"was removed", "1\r\n",
       [](const std::string& log) {
         // Where a removed file keeps its name while it is open (Windows
         // without POSIX deletion, wine), the log is not gone yet.
         std::error_code error;
         return fs::remove(log, error) && !fs::exists(log, error) && !error;
       },
       "3\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog log;
    log.LoadUsageLog(log_, {});
    if (!c.meanwhile(log_)) continue;
    EXPECT_TRUE(log.AppendUsageLog(3, false).written) << c.what;
    EXPECT_EQ(ReadFileBytes(log_), c.after) << c.what;
  }
}

// A cycle's end restarts the log that was read, never a new one that an
// editor saved in its place meanwhile: nobody read that one.
TEST_F(UsageLogFileTest, OnlyTheLogThatWasReadIsRestarted) {
  WriteFileBytes(log_, "1\r\n2\r\n");
  UsageLog log;
  log.LoadUsageLog(log_, {});
  if (!SaveAnew("1\r\n2\r\n# my note\r\n"))
    GTEST_SKIP() << "a file that is open can't be replaced here";
  EXPECT_TRUE(log.AppendUsageLog(3, true).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n# my note\r\n3\r\n");
}

// Runs that waited out a stalled holder write without the lock, each from
// the size it saw: every entry is added at the end as it is then, nothing
// is cut or restarted, and the holder's own entry still follows.
TEST_F(UsageLogFileTest, RunsWithoutTheLockNeverWriteOverEachOther) {
  WriteFileBytes(log_, "1\r\n2");
  UsageLog holder;
  ASSERT_TRUE(Open(&holder));
  ASSERT_EQ(holder.state(), UsageLog::State::kHolding);
  UsageLog first, second;
  ASSERT_TRUE(Open(&first, std::chrono::milliseconds(0)));
  ASSERT_TRUE(Open(&second, std::chrono::milliseconds(0)));
  EXPECT_EQ(first.state(), UsageLog::State::kWaitedOut);
  EXPECT_TRUE(first.AppendUsageLog(4, true).written);
  EXPECT_TRUE(second.AppendUsageLog(5, false).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n4\r\n5\r\n");
  EXPECT_TRUE(holder.AppendUsageLog(3, false).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n4\r\n5\r\n3\r\n");

  // Without the lock an end mark is not cut either: another run may be
  // writing behind it. What the mark hid is blanked out, the mark with it,
  // so that the entry is read; an entry written behind the mark would be
  // lost.
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"1\r\n\x1A", "1\r\n 4\r\n"},
      {"1\r\n2\x1A junk", "1\r\n2      \r\n4\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    ASSERT_TRUE(Open(&holder));
    ASSERT_TRUE(Open(&first, std::chrono::milliseconds(0)));
    ASSERT_TRUE(Open(&second, std::chrono::milliseconds(0)));
    EXPECT_TRUE(first.AppendUsageLog(4, false).written);
    EXPECT_EQ(ReadFileBytes(log_), c.after) << testing::PrintToString(c.before);
    EXPECT_TRUE(second.AppendUsageLog(5, false).written);
    EXPECT_EQ(ReadFileBytes(log_), c.after + "5\r\n") << testing::PrintToString(c.before);
  }
}

// A restart under the lock drops only what its run read: entries that runs
// which waited out the holder added meanwhile stay, before the holder's.
TEST_F(UsageLogFileTest, ARestartKeepsWhatOthersAddedAfterItsRead) {
  WriteFileBytes(log_, "1\r\n2\r\n");
  UsageLog holder;
  ASSERT_TRUE(Open(&holder));
  ASSERT_EQ(holder.state(), UsageLog::State::kHolding);
  for (MaximIndex k : {4, 5}) {
    UsageLog waited;
    ASSERT_TRUE(Open(&waited, std::chrono::milliseconds(0)));
    ASSERT_EQ(waited.state(), UsageLog::State::kWaitedOut);
    EXPECT_TRUE(waited.AppendUsageLog(k, true).written);
  }
  EXPECT_TRUE(holder.AppendUsageLog(3, true).written);
  EXPECT_EQ(ReadFileBytes(log_), "4\r\n5\r\n3\r\n");

  // A log cut meanwhile is no longer what was read: nothing of it is dropped.
  WriteFileBytes(log_, "1\r\n2\r\n");
  ASSERT_TRUE(Open(&holder));
  WriteFileBytes(log_, "6\r\n");
  EXPECT_TRUE(holder.AppendUsageLog(3, true).written);
  EXPECT_EQ(ReadFileBytes(log_), "6\r\n3\r\n");
}

// A restart keeps what came after its read only while the log still holds
// what was read, up to a word's end: a log written anew in place (an
// editor) or an entry run on past the end read would make it carry a part
// of an entry. The entry is appended instead.
TEST_F(UsageLogFileTest, ARestartNeverCarriesAPartOfAnEntry) {
  const struct {
    const char* what;
    std::string before;
    std::string meanwhile;  // the whole log, written in place
    std::string after;
  } cases[] = {
      {"written anew, larger", "1\r\n2\r\n", "100\r\n200\r\n", "100\r\n200\r\n3\r\n"},
      {"the last entry run on", "1\r\n2", "1\r\n25\r\n", "1\r\n25\r\n3\r\n"},
      {"grown after a line end", "1\r\n2\r\n", "1\r\n2\r\n5\r\n", "5\r\n3\r\n"},
      {"grown after an entry with no line end", "1\r\n2", "1\r\n2\r\n5\r\n", "\r\n5\r\n3\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog log;
    ASSERT_TRUE(Open(&log));
    WriteFileBytes(log_, c.meanwhile);
    EXPECT_TRUE(log.AppendUsageLog(3, true).written) << c.what;
    EXPECT_EQ(ReadFileBytes(log_), c.after) << c.what;
  }
}

std::string appended_meanwhile;  // the log InjectBefore's action appends to

// The holder's entry goes at the end as it is when written: one that another
// run added at that very moment (after the holder looked at the log's end)
// stays before it.
TEST_F(UsageLogFileTest, TheHolderAppendsAtTheRealEnd) {
  for (const std::string& before : {std::string("1\r\n"), std::string("1\r\n\x1A junk")}) {
    WriteFileBytes(log_, before);
    UsageLog holder;
    ASSERT_TRUE(Open(&holder));
    appended_meanwhile = log_;
    InjectBefore(SystemCall::kWrite, [] { AppendFileBytes(appended_meanwhile, "7\r\n"); });
    EXPECT_TRUE(holder.AppendUsageLog(3, false).written);
    ClearFailures();
    EXPECT_EQ(ReadFileBytes(log_), "1\r\n7\r\n3\r\n") << testing::PrintToString(before);
  }
}

// On a file system that keeps no locks (ENOLCK) no run ever holds one, so
// each restarts the log it read, as a holder would; a run that merely
// waited for a busy lock does not (above). Others may be writing at the
// same time, so an end mark is blanked out, not cut.
TEST_F(UsageLogFileTest, WhereLocksAreRefusedARunRestartsTheLogItRead) {
  const struct {
    std::string before;
    bool restart;
    std::string after;
  } cases[] = {
      {"1\r\n2\r\n", true, "3\r\n"},
      {"1\r\n\x1A junk", false, "1\r\n      3\r\n"},
      {"1\r\n2\r\n", false, "1\r\n2\r\n3\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog log;
    InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Open(&log));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ClearFailures();
    ASSERT_EQ(log.state(), UsageLog::State::kNoLocks);
    EXPECT_TRUE(log.AppendUsageLog(3, c.restart).written);
    EXPECT_EQ(ReadFileBytes(log_), c.after) << testing::PrintToString(c.before);
  }

  // Another run adds its entry while this one deals with the end mark: it
  // stays, whichever call of this run it comes before.
  WriteFileBytes(log_, "1\r\n\x1A junk");
  UsageLog log;
  InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
  ASSERT_TRUE(Open(&log));
  ClearFailures();
  appended_meanwhile = log_;
  static bool appended;
  appended = false;
  const auto append_once = [] {
    if (!appended) AppendFileBytes(appended_meanwhile, "7\r\n");
    appended = true;
  };
  InjectBefore(SystemCall::kTruncate, append_once);
  InjectBefore(SystemCall::kWrite, append_once);
  EXPECT_TRUE(log.AppendUsageLog(3, false).written);
  ClearFailures();
  EXPECT_EQ(ReferenceLogEntries(ReadFileBytes(log_)), (std::vector<MaximIndex>{1, 7, 3}));
}

// Without the lock a line end goes first where the log's last character
// would run into the entry: any character above the space.
TEST_F(UsageLogFileTest, WithoutTheLockALineEndGoesFirstWhereNeeded) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"1\r\n!", "1\r\n!\r\n3\r\n"},
      {"1\r\n ", "1\r\n 3\r\n"},
      {"", "3\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog holder, log;
    ASSERT_TRUE(Open(&holder));
    ASSERT_TRUE(Open(&log, std::chrono::milliseconds(0)));
    EXPECT_TRUE(log.AppendUsageLog(3, false).written);
    EXPECT_EQ(ReadFileBytes(log_), c.after) << testing::PrintToString(c.before);
  }
}

// The entry is flushed to the disk before the run reports it written, and
// so is the log's name where the run made the log: its directory, or, where
// that may be searched but not read (it can't be opened), the whole file
// system. A failed flush is a failed write.
TEST_F(UsageLogFileTest, AnEntryIsFlushedAndSoIsANewLogsName) {
  const struct {
    const char* what;
    bool exists;
    bool directory_opens;
    int skip;  // flushes before the one that fails
    bool written;
  } cases[] = {
      {"the entry's flush fails", true, true, 0, false},
      {"no second flush for a log that was there", true, true, 1, true},
      {"the directory's flush fails for a new log", false, true, 1, false},
      {"the file system's flush fails for a new log in a folder not read", false, false, 1, false},
      {"no third flush for a new log in a folder not read", false, false, 2, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log_);
    if (c.exists) WriteFileBytes(log_, "1\r\n");
    UsageLog log;
    ASSERT_TRUE(Open(&log));
    InjectFailure(SystemCall::kFlush, SystemFailure::kNoRoom, c.skip);
    if (!c.directory_opens) InjectFailure(SystemCall::kOpenDir, SystemFailure::kDenied);
    const bool written = log.AppendUsageLog(3, false).written;
    const bool failed_one = !FailurePending(SystemCall::kFlush);
    ClearFailures();
    EXPECT_EQ(ReadFileBytes(log_), c.exists ? "1\r\n3\r\n" : "3\r\n") << c.what;
    // Windows keeps a new name with the file's own flush: it makes no second.
    if (!c.exists && !failed_one && !c.written) continue;
    EXPECT_EQ(written, c.written) << c.what;
  }
}

TEST_F(UsageLogFileTest, AnOpenWaitsForTheLockNoLongerThanItsLimit) {
  WriteFileBytes(log_, "1\r\n");
  File held;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(log_, &held, &writable), OpenStatus::kOpened);
  FileLock lock;
  ASSERT_TRUE(lock.Lock(held.get(), std::chrono::milliseconds(0)));
  UsageLog log;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Open(&log, std::chrono::milliseconds(200)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(log.state(), UsageLog::State::kWaitedOut);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_TRUE(log.AppendUsageLog(2, false).written);  // it goes on without the lock
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n");
}

TEST_F(UsageLogFileTest, ARunWithoutTheLockAppendsWhereItWouldRestart) {
  WriteFileBytes(log_, "1\r\n2\r\n");
  File held;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(log_, &held, &writable), OpenStatus::kOpened);
  FileLock lock;
  ASSERT_TRUE(lock.Lock(held.get(), std::chrono::milliseconds(0)));
  UsageLog log;
  ASSERT_TRUE(Open(&log, std::chrono::milliseconds(0)));
  EXPECT_EQ(log.state(), UsageLog::State::kWaitedOut);
  EXPECT_TRUE(log.AppendUsageLog(3, true).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n2\r\n3\r\n");
}

// An entry that can't be written whole is reported, and never leaves a
// part of a number (a write cut short: the disk filled after its first
// bytes): under the change lock nobody wrote behind it, and the log is cut
// back to where the entry's whole text ends; without it (refused) the part
// is blanked out, as another run may have written behind it.
TEST_F(UsageLogFileTest, AnEntryThatCantBeWrittenIsReportedAndTakenBack) {
  enum Locks { kTurn, kChangeOnly, kNone };
  const struct {
    const char* what;
    std::string before;
    Locks locks;
    bool restart;
    SystemCall call;
    std::uint64_t room;  // for a write: the bytes it takes in
    std::string after;
  } cases[] = {
      {"a full disk", "1\r\n2\r\n", kTurn, false, SystemCall::kWrite, 0, "1\r\n2\r\n"},
      {"a full disk after an end mark", "1\r\n\x1A junk", kTurn, false, SystemCall::kWrite, 0,
       "1\r\n"},
      {"a cut that fails", "1\r\n\x1A junk", kTurn, false, SystemCall::kTruncate, 0,
       "1\r\n\x1A junk"},
      {"a full disk without the turn", "1\r\n2", kChangeOnly, false, SystemCall::kWrite, 0,
       "1\r\n2"},
      {"an append cut short", "1\r\n2\r\n", kTurn, false, SystemCall::kWrite, 1, "1\r\n2\r\n"},
      {"one after a line end first", "1\r\n2", kTurn, false, SystemCall::kWrite, 3, "1\r\n2\r\n"},
      {"one after an end mark", "1\r\n\x1A junk", kTurn, false, SystemCall::kWrite, 1, "1\r\n"},
      {"a restart cut short", "1\r\n2\r\n", kTurn, true, SystemCall::kWrite, 1, ""},
      {"one cut short without the turn", "1\r\n2\r\n", kChangeOnly, false, SystemCall::kWrite, 1,
       "1\r\n2\r\n"},
      {"one after a line end first without the turn", "1\r\n2", kChangeOnly, false,
       SystemCall::kWrite, 3, "1\r\n2\r\n"},
      {"one cut short without either lock", "1\r\n2\r\n", kNone, false, SystemCall::kWrite, 1,
       "1\r\n2\r\n "},
      {"one after a line end first without either lock", "1\r\n2", kNone, false, SystemCall::kWrite,
       3, "1\r\n2\r\n "},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog holder;
    if (c.locks != kTurn) {
      ASSERT_TRUE(Open(&holder));
    }
    UsageLog log;
    ASSERT_TRUE(Open(&log, std::chrono::milliseconds(0)));
    ASSERT_EQ(log.state() == UsageLog::State::kHolding, c.locks == kTurn);
    if (c.locks == kNone) InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
    if (c.call == SystemCall::kWrite) {
      InjectRoom(c.call, c.room);
    } else {
      InjectFailure(c.call, SystemFailure::kNoRoom);
    }
    const LogUpdate update = log.AppendUsageLog(12, c.restart);
    ClearFailures();
    EXPECT_FALSE(update.written) << c.what;
    if (c.call == SystemCall::kWrite) {
      EXPECT_EQ(Why(update), "the run's entry could not be written: " +
                                 SystemErrorText(ErrorOf(SystemFailure::kNoRoom)))
          << c.what;
    }
    EXPECT_EQ(ReadFileBytes(log_), c.after) << c.what;
  }
}

std::string meddled_log;  // the log that meddle changes
int writes_left = 0;
void (*meddle)() = nullptr;

void CountDownWrites() {
  if (--writes_left == 0) {
    meddle();
  } else {
    InjectBefore(SystemCall::kWrite, CountDownWrites);
  }
}

// Runs action just before the n-th write from now on.
void InjectBeforeWrite(int n, void (*action)()) {
  writes_left = n;
  meddle = action;
  InjectBefore(SystemCall::kWrite, CountDownWrites);
}

// Without either lock, a part of an entry is blanked out only where the log
// still holds it: here a run that restarted the log in place meanwhile
// wrote an entry where the part was.
TEST_F(UsageLogFileTest, APartIsBlankedOutOnlyWhereTheLogStillHoldsIt) {
  WriteFileBytes(log_, "1\r\n2\r\n");
  UsageLog holder, log;
  ASSERT_TRUE(Open(&holder));
  ASSERT_TRUE(Open(&log, std::chrono::milliseconds(0)));
  InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
  InjectRoom(SystemCall::kWrite, 1);
  meddled_log = log_;
  // The first write takes in "1" of "12"; the second finds the disk full.
  InjectBeforeWrite(2, [] { WriteFileBytes(meddled_log, "7\r\n8\r\n99\r\n"); });
  EXPECT_FALSE(log.AppendUsageLog(12, false).written);
  ClearFailures();
  EXPECT_EQ(ReadFileBytes(log_), "7\r\n8\r\n99\r\n");
}

UsageLog* other_log = nullptr;  // another run's log, which other_run appends to
std::thread other_run;
bool other_written = false;

// Starts the other run's append, from a thread of its own, and gives it the
// time to get to its change.
void StartOtherRun() {
  other_run = std::thread([] { other_written = other_log->AppendUsageLog(7, false).written; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A run held up at any step of its update, with or without the turn: the
// other run that adds its entry meanwhile waits for the change to be done,
// and no entry is lost. Before its change, the other run's entry comes
// first (and a restart keeps it); at its cut or its write (after its look
// at the log), the other's comes after.
TEST_F(UsageLogFileTest, NoEntryIsLostWhereverARunIsHeldUp) {
  using State = UsageLog::State;
  const struct {
    const char* what;
    std::string before;
    State state;  // of the run held up
    bool restart;
    SystemCall step;  // the call it is held up just before
    std::vector<MaximIndex> after;
  } cases[] = {
      {"a restart, before its change",
       "1\r\n2\r\n",
       State::kHolding,
       true,
       SystemCall::kLock,
       {7, 3}},
      {"a restart, at its cut", "1\r\n2\r\n", State::kHolding, true, SystemCall::kTruncate, {3, 7}},
      {"a restart, at its write", "1\r\n2\r\n", State::kHolding, true, SystemCall::kWrite, {3, 7}},
      {"a cut at an end mark",
       "1\r\n\x1A junk",
       State::kHolding,
       false,
       SystemCall::kTruncate,
       {1, 3, 7}},
      {"an append after an entry with no line end",
       "1\r\n2",
       State::kHolding,
       false,
       SystemCall::kWrite,
       {1, 2, 3, 7}},
      {"a blanking at an end mark, without the turn",
       "1\r\n\x1A junk",
       State::kWaitedOut,
       false,
       SystemCall::kWrite,
       {1, 3, 7}},
      {"an append without the turn",
       "1\r\n2",
       State::kWaitedOut,
       false,
       SystemCall::kWrite,
       {1, 2, 3, 7}},
      {"a restart where no locks are kept",
       "1\r\n2\r\n",
       State::kNoLocks,
       true,
       SystemCall::kTruncate,
       {3, 7}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog holder, held_up, other;
    if (c.state == State::kWaitedOut) {
      ASSERT_TRUE(Open(&holder));
    }
    if (c.state == State::kNoLocks) InjectFailure(SystemCall::kLock, SystemFailure::kNoLocks);
    ASSERT_TRUE(Open(&held_up, std::chrono::milliseconds(0)));
    ASSERT_EQ(held_up.state(), c.state) << c.what;
    ASSERT_TRUE(Open(&other, std::chrono::milliseconds(0)));
    other_log = &other;
    other_written = false;
    InjectBefore(c.step, StartOtherRun);
    EXPECT_TRUE(held_up.AppendUsageLog(3, c.restart).written) << c.what;
    ASSERT_TRUE(other_run.joinable()) << c.what;
    other_run.join();
    ClearFailures();
    EXPECT_TRUE(other_written) << c.what;
    EXPECT_EQ(ReferenceLogEntries(ReadFileBytes(log_)), c.after) << c.what;
  }
}

// Runs without the turn at once (each thread here one run, again and
// again) append under the change lock: none writes where another did, even
// where the system's end-of-file write is "find the size, then write there"
// (wine).
TEST_F(UsageLogFileTest, RunsWithoutTheTurnAtOnceLoseNoEntry) {
  WriteFileBytes(log_, "");
  UsageLog holder;
  ASSERT_TRUE(Open(&holder));
  constexpr int kRuns = 4;
  constexpr int kEntries = 100;
  std::vector<std::thread> runs;
  runs.reserve(kRuns);
  std::vector<int> failed(kRuns, 0);
  for (int run = 0; run < kRuns; ++run) {
    runs.emplace_back([this, run, &failed] {
      for (int i = 0; i < kEntries; ++i) {
        UsageLog log;
        log.LoadUsageLog(log_, {}, std::chrono::milliseconds(0));
        const bool waited_out = log.state() == UsageLog::State::kWaitedOut;
        if (!log.AppendUsageLog(static_cast<MaximIndex>(1 + run * kEntries + i), false).written ||
            !waited_out) {
          ++failed[static_cast<std::size_t>(run)];
        }
      }
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(failed, std::vector<int>(kRuns, 0));
  std::vector<MaximIndex> entries = ReferenceLogEntries(ReadFileBytes(log_));
  std::sort(entries.begin(), entries.end());
  std::vector<MaximIndex> all(std::size_t{kRuns} * kEntries);
  std::iota(all.begin(), all.end(), MaximIndex{1});
  EXPECT_EQ(entries, all);
}

// Another run stopped in the middle of its change (here: holding the change
// lock) for longer than the wait: the run writes nothing and says so, as
// that run's act could undo its entry.
TEST_F(UsageLogFileTest, AChangeThatOutlastsTheWaitIsAFailedWrite) {
  WriteFileBytes(log_, "1\r\n");
  File held;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(log_, &held, &writable), OpenStatus::kOpened);
  FileLock change(FileLock::Which::kChange);
  ASSERT_TRUE(change.Lock(held.get(), std::chrono::milliseconds(0)));
  UsageLog log;
  log.LoadUsageLog(log_, {}, kUsageLogWait, std::chrono::milliseconds(100));
  ASSERT_EQ(log.state(), UsageLog::State::kHolding);
  const LogUpdate update = log.AppendUsageLog(3, false);
  EXPECT_FALSE(update.written);
  EXPECT_EQ(Why(update),
            "another run was held up in the middle of its change of the log: the run's entry was "
            "not written");
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n");
  change.Unlock();
}

// An entry that the file-size limit would cut is not begun: no write is
// made at all, so no part of it can stay behind a crash. One that just fits
// is written.
TEST_F(UsageLogFileTest, AnEntryTheFileSizeLimitWouldCutIsNotBegun) {
  const struct {
    std::string before;
    bool restart;
    std::uint64_t limit;
    std::string after;
  } cases[] = {
      {"1\r\n2\r\n", false, 9, "1\r\n2\r\n"},
      {"1\r\n2\r\n", false, 10, "1\r\n2\r\n12\r\n"},
      {"1\r\n2", false, 9, "1\r\n2"},
      {"1\r\n2", false, 10, "1\r\n2\r\n12\r\n"},
      {"1\r\n2\r\n\x1A junk", false, 9, "1\r\n2\r\n\x1A junk"},
      {"1\r\n2\r\n\x1A junk", false, 10, "1\r\n2\r\n12\r\n"},
      {"1\r\n2\r\n", true, 3, "1\r\n2\r\n"},
      {"1\r\n2\r\n", true, 4, "12\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(log_, c.before);
    UsageLog log;
    ASSERT_TRUE(Open(&log));
    InjectFileSizeLimit(c.limit);
    const bool fits = c.after != c.before;
    if (!fits) {
      InjectFailure(SystemCall::kWrite, SystemFailure::kNoRoom);
      InjectFailure(SystemCall::kTruncate, SystemFailure::kNoRoom);
    }
    const LogUpdate update = log.AppendUsageLog(12, c.restart);
    EXPECT_EQ(update.written, fits) << c.limit;
    if (!fits) {
      EXPECT_EQ(Why(update), "the run's entry would pass the file-size limit: it was not begun");
    }
    // Nothing was cut or written: the failures are still waiting.
    EXPECT_EQ(FailurePending(SystemCall::kWrite), !fits) << c.limit;
    EXPECT_EQ(FailurePending(SystemCall::kTruncate), !fits) << c.limit;
    ClearFailures();
    EXPECT_EQ(ReadFileBytes(log_), c.after) << c.limit;
  }
}

TEST_F(UsageLogFileTest, ALogThatMayOnlyBeReadIsReportedAndLeftAlone) {
  WriteFileBytes(log_, "1\r\n");
  std::filesystem::permissions(log_, std::filesystem::perms::owner_read);
  // A user who may write any file (root) is refused as the system refuses
  // others.
  InjectFailure(SystemCall::kOpen, SystemFailure::kDenied);
  UsageLog log;
  ASSERT_TRUE(Open(&log));
  ClearFailures();
  ASSERT_EQ(log.state(), UsageLog::State::kReadOnly);
  EXPECT_EQ(Why(log.AppendUsageLog(3, false)),
            "may only be read: the run's entry could not be written");
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n");

  // One that an editor saved anew meanwhile, as a file that may be written,
  // gets the entry.
  InjectFailure(SystemCall::kOpen, SystemFailure::kDenied);
  ASSERT_TRUE(Open(&log));
  ClearFailures();
  ASSERT_EQ(log.state(), UsageLog::State::kReadOnly);
  if (!SaveAnew("1\r\n5\r\n")) GTEST_SKIP() << "a file that is open can't be replaced here";
  EXPECT_TRUE(log.AppendUsageLog(3, false).written);
  EXPECT_EQ(ReadFileBytes(log_), "1\r\n5\r\n3\r\n");
}

// What the run must know of a log it could not read: whether there is no
// log to keep (a missing directory), or one that can't be used (a failed
// write, later), or a read that failed (no entry is known).
TEST_F(UsageLogFileTest, ALoadThatFallsShortSaysHowAndWhy) {
  const std::string eio = "can't be read: " + SystemErrorText(ErrorOf(SystemFailure::kInputOutput));
  WriteFileBytes(log_,
                 "\xEF\xBB\xBF"
                 "1\r\n2\r\n");
  UsageHistory history = UsageLog().LoadUsageLog(log_, {});
  EXPECT_EQ(history.load, LogLoad::kRead);
  EXPECT_EQ(history.UsedCount, 2);  // the mark is no part of the first entry
  EXPECT_TRUE(history.causes.empty());

  InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput);
  history = UsageLog().LoadUsageLog(log_, {});
  ClearFailures();
  EXPECT_EQ(history.load, LogLoad::kReadFailed);
  ASSERT_EQ(history.causes.size(), 1u);
  EXPECT_EQ(history.causes[0].file, log_);
  EXPECT_EQ(history.causes[0].what, eio);
  EXPECT_TRUE(history.causes[0].failure);

  // A log over one block is read in blocks, then its last bytes again.
  std::string large;
  while (large.size() <= LineReader::kBlockSize) large += "1\r\n";
  WriteFileBytes(log_, large);
  for (int skip : {0, 1, 2}) {
    InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, skip);
    history = UsageLog().LoadUsageLog(log_, {});
    ClearFailures();
    EXPECT_EQ(history.load, LogLoad::kReadFailed) << skip;
    ASSERT_EQ(history.causes.size(), 1u) << skip;
    EXPECT_EQ(history.causes[0].what, eio) << skip;
  }

  history = UsageLog().LoadUsageLog(dir_ + "/missing/tevra.log", {});
  EXPECT_EQ(history.load, LogLoad::kNoLog);
  ASSERT_EQ(history.causes.size(), 1u);
  EXPECT_EQ(history.causes[0].what, "no usage log is kept: its folder does not exist");
  EXPECT_FALSE(history.causes[0].failure);

  // Made where it may not be: the directory exists, so the log should.
  std::filesystem::remove(log_);
  InjectFailure(SystemCall::kOpen, SystemFailure::kNoRoom);
  history = UsageLog().LoadUsageLog(log_, {});
  ClearFailures();
  EXPECT_EQ(history.load, LogLoad::kUnusable);
  ASSERT_EQ(history.causes.size(), 1u);
  EXPECT_EQ(history.causes[0].what,
            "can't be made or opened: " + SystemErrorText(ErrorOf(SystemFailure::kNoRoom)));
  EXPECT_TRUE(history.causes[0].failure);
  EXPECT_FALSE(std::filesystem::exists(log_));

  std::filesystem::create_directories(dir_ + "/d/tevra.log");
  history = UsageLog().LoadUsageLog(dir_ + "/d/tevra.log", {});
  EXPECT_EQ(history.load, LogLoad::kUnusable);
  ASSERT_EQ(history.causes.size(), 1u);
  EXPECT_EQ(history.causes[0].what, "is not a regular file");
}

}  // namespace
}  // namespace tevra
