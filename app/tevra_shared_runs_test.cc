// Runs the built program as people run it: many at once on one log, with a
// console that is closed or cut short, interrupted, and with settings that
// name the wrong files. No run may lose or mix up a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/end_to_end_test_util.h"
#include "app/messages.h"
#include "system/file.h"
#include "system/file_lock.h"
#include "testing/files.h"
#include "testing/run_program.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Each maxim is one line beginning with "maxim ", so a signature made of two runs' output would
// show as a wrong start or a second line.
std::string Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back("@");
    lines.push_back("maxim " + std::to_string(i));
  }
  return CrLfLines(lines);
}

// The log's entries, in order.
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Only text closed by CR LF counts as an entry: "1\r\n2\r\n3" gives "1" and "2". The tests also
  // use this to count the lines of a signature.
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    entries.push_back(log.substr(start, end - start));
  }
  return entries;
}

// The tests set up files in the root, start one or more runs and then look at the log, the output
// and the names left behind. RunTogether calls RunTevra from several threads on the same fixture,
// so that method must not come to depend on state that one call changes for another.
class SharedRunsTest : public EndToEndTest {
 protected:
  // Starts runs copies of the program at once and returns what each left.
  std::vector<ProgramResult> RunTogether(int runs) {
    // The vector gets its full size before a thread starts and never grows, so each thread can
    // write its own element through a reference without a lock.
    std::vector<ProgramResult> results(static_cast<std::size_t>(runs));
    std::vector<std::thread> threads;
    threads.reserve(results.size());
    for (ProgramResult& result : results) {
      threads.emplace_back([this, &result] { result = RunTevra(); });
    }
    // Every thread is joined before the results are read, and a thread destroyed without a join
    // would end the test program.
    for (std::thread& thread : threads) thread.join();
    return results;
  }
};

TEST_F(SharedRunsTest, RunsStartedTogetherEachTakeAFreeMaxim) {
  WriteFileBytes(root_ + "/maxims", Numbered(40));
  ConfigureOutput(root_ + "/sig");
  // Two rounds of 16 runs use 32 of the 40 maxims, so no run may announce the end of a cycle. A
  // third round would need 48 and break that.
  for (int round = 1; round <= 2; ++round) {
    for (const ProgramResult& result : RunTogether(16)) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out.find(kAllUsedMessage), std::string::npos);
    }
    const std::vector<std::string> entries = Entries(Read("tevra.log"));
    EXPECT_EQ(entries.size(), 16u * static_cast<unsigned>(round));
    // A set drops duplicates, so equal sizes mean that no two runs took the same maxim, within a
    // round or across both.
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), entries.size());
  }
  // The last run's signature is one whole maxim.
  EXPECT_EQ(Read("sig").rfind("maxim ", 0), 0u);
  EXPECT_EQ(Entries(Read("sig")).size(), 1u);
}

// With the log off nothing makes runs at once take turns but the output's
// own replacement: each decides when it ends, and none fails because
// another's replacement was under way just then.
TEST_F(SharedRunsTest, RunsAtOnceWithTheLogOffAllEndWell) {
  WriteFileBytes(root_ + "/maxims", Numbered(40));
  ConfigureOutput(root_ + "/sig", "0");
  WriteFileBytes(root_ + "/sig", "old");
  for (const ProgramResult& result : RunTogether(20)) EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(Read("sig").rfind("maxim ", 0), 0u);
  EXPECT_EQ(Entries(Read("sig")).size(), 1u);
  // A new file on its way to becoming the output has ".tevra-" in its name; none may outlast its
  // run.
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tevra-"), std::string::npos);
  }
}

TEST_F(SharedRunsTest, TheEndOfACycleIsAnnouncedOnce) {
  WriteFileBytes(root_ + "/maxims", Numbered(10));
  std::string full;
  // The log marks all ten maxims as used, so the first run to get it must start a new cycle.
  for (int i = 1; i <= 10; ++i) full += std::to_string(i) + "\r\n";
  WriteFileBytes(root_ + "/tevra.log", full);
  ConfigureOutput(root_ + "/sig");
  int announced = 0;
  for (const ProgramResult& result : RunTogether(8)) {
    EXPECT_EQ(result.status, 0);
    // The comparison adds 1 for a run that made the announcement and 0 for one that did not.
    announced += result.out.find(kAllUsedMessage) != std::string::npos;
  }
  EXPECT_EQ(announced, 1);
  const std::vector<std::string> entries = Entries(Read("tevra.log"));
  // Eight entries, not eighteen: the new cycle dropped the old ten. Eight runs also fit in ten
  // maxims, so no second cycle can begin.
  EXPECT_EQ(entries.size(), 8u);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), 8u);
}

TEST_F(SharedRunsTest, ARunWaitsForTheLog) {
  WriteFileBytes(root_ + "/maxims", Numbered(3));
  ConfigureOutput(root_ + "/sig");
  File held;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(root_ + "/tevra.log", &held, &writable), OpenStatus::kOpened);
  FileLock lock;
  // A wait of zero suits a lock that nobody else holds yet. It must be held before the program
  // starts, or the run would have nothing to wait for.
  ASSERT_TRUE(lock.Lock(held.get(), std::chrono::milliseconds(0)));
  // The lock is released from a second thread because this one is blocked in RunTevra until the
  // program ends.
  std::thread release([&lock] {
    std::this_thread::sleep_for(seconds(1));
    lock.Unlock();
  });
  ProgramResult waited = RunTevra();
  // The thread uses lock by reference, so it must finish before lock goes out of scope.
  release.join();
  EXPECT_EQ(waited.status, 0);
  // The second begins before the program is started, so the run itself may wait a little less; the
  // bound leaves 100 ms for that.
  EXPECT_GE(waited.elapsed, std::chrono::milliseconds(900));
  EXPECT_EQ(Entries(Read("tevra.log")).size(), 1u);
  // That the program gives up after 10 s is tried by testing/hardening.
}

// Runs that all wait out a stalled holder go on without the turn at the
// same moment: each writes its entry under the change lock, so that none
// is lost, even where the system's end-of-file write is not atomic (wine).
TEST_F(SharedRunsTest, RunsThatWaitedOutAStalledHolderLoseNoEntry) {
  WriteFileBytes(root_ + "/maxims", Numbered(40));
  ConfigureOutput(root_ + "/sig");
  WriteFileBytes(root_ + "/tevra.log", "1\r\n");
  File held;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(root_ + "/tevra.log", &held, &writable), OpenStatus::kOpened);
  FileLock lock;
  ASSERT_TRUE(lock.Lock(held.get(), std::chrono::milliseconds(0)));
  for (const ProgramResult& result : RunTogether(12)) EXPECT_EQ(result.status, 0) << result.out;
  lock.Unlock();
  const std::vector<std::string> entries = Entries(Read("tevra.log"));
  EXPECT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries.front(), "1");
}

TEST_F(SharedRunsTest, NoFileTakesTheRoleOfAnother) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  WriteFileBytes(root_ + "/tevra.log", "1\r\n");
  const std::string config = bin_ + "/tevra.cfg";
  std::vector<std::string> outputs = {
      root_ + "/maxims", root_ + "/tevra.log", config,
      root_ + "/../" + fs::path(root_).filename().string() + "/maxims"};
  std::error_code error;
  fs::create_symlink(root_ + "/maxims", root_ + "/maxims-link", error);
  if (!error) outputs.push_back(root_ + "/maxims-link");
  for (const std::string& output : outputs) {
    ConfigureOutput(output);
    const auto before = Snapshot();
    ProgramResult result = RunTevra();
    EXPECT_EQ(result.status, 1) << output;
    EXPECT_EQ(result.out, CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(1, 1),
                                     std::string(kAllUsedMessage), CannotCreateMessage(output)}))
        << output;
    EXPECT_EQ(Snapshot(), before) << output;
  }

  // A log directory that makes the log the maxims file, or (through a link)
  // the configuration: no log is read or written, the output is, and the
  // log's write fails.
  WriteFileBytes(root_ + "/tevra.log", kOneMaxim);
  fs::remove(root_ + "/maxims");
  Configure({root_ + "/", root_ + "/tevra.log", root_ + "/sig", "1", "", ""});
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(0, 1), "",
                       "Chi va piano va sano.", "", WriteFailedMessage(root_ + "/tevra.log")}));
  EXPECT_EQ(result.err, "tevra: \"" + root_ +
                            "/tevra.log\": is tevra.cfg or the maxims file, which the log must "
                            "not be\r\n");
  EXPECT_EQ(Read("tevra.log"), kOneMaxim);
  EXPECT_EQ(Read("sig"), "Chi va piano va sano.\r\n");
  fs::create_directory(root_ + "/cfg");
  fs::create_symlink(config, root_ + "/cfg/tevra.log", error);
  if (error) return;
  Configure({root_ + "/cfg/", root_ + "/tevra.log", root_ + "/sig", "1", "", ""});
  const std::string settings = ReadFileBytes(config);
  result = RunTevra();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(UsedCountsMessage(0, 1)), std::string::npos);
  EXPECT_EQ(ReadFileBytes(config), settings);
}

TEST_F(SharedRunsTest, AnOutputFileKeepsItsNature) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  const std::string shown = CrLfLines({"Chi va piano va sano."});
  std::error_code error;

  fs::create_directory(root_ + "/real");
  WriteFileBytes(root_ + "/real/sig", "old");
  // A relative target is resolved from the link's own directory, so this one leads to real/sig
  // below the root.
  fs::create_symlink("real/sig", root_ + "/link", error);
  if (!error) {
    ConfigureOutput(root_ + "/link", "0");
    EXPECT_EQ(RunTevra().status, 0);
    // Putting a new file at the link's name would turn the link into a plain file and leave
    // real/sig old.
    EXPECT_TRUE(fs::is_symlink(root_ + "/link"));
    EXPECT_EQ(Read("real/sig"), shown);
  }

  WriteFileBytes(root_ + "/one", "old");
  fs::create_hard_link(root_ + "/one", root_ + "/two", error);
  // Some systems make hard links but can't count them.
  if (!error && fs::hard_link_count(root_ + "/one") == 2) {
    ConfigureOutput(root_ + "/one", "0");
    EXPECT_EQ(RunTevra().status, 0);
    // A replaced file would have a count of 1, and the other name would still read "old". Both
    // names must go on sharing one content.
    EXPECT_EQ(fs::hard_link_count(root_ + "/one"), 2u);
    EXPECT_EQ(Read("two"), shown);
  }

  WriteFileBytes(root_ + "/private", "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(root_ + "/private", mode);
  // A system without such modes reports others than were set. There the content is still checked,
  // but not the mode.
  const bool has_modes = (fs::status(root_ + "/private").permissions() & fs::perms::all) == mode;
  ConfigureOutput(root_ + "/private", "0");
  EXPECT_EQ(RunTevra().status, 0);
  EXPECT_EQ(Read("private"), shown);
  if (has_modes) {
    EXPECT_EQ(fs::status(root_ + "/private").permissions() & fs::perms::all, mode);
  }

  // No new file is left behind by any of these runs.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tevra-"), std::string::npos) << entry.path();
  }
}

TEST_F(SharedRunsTest, AnOutputFileThatMayOnlyBeReadIsRefused) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  WriteFileBytes(root_ + "/sig", "protected");
  fs::permissions(root_ + "/sig", fs::perms::owner_read | fs::perms::group_read);
  // A user who may write any file (root) can't write an immutable one; it
  // is made mutable again however the test ends, so that it can go.
  struct Immutable {
    std::string path;
    // True only if the file could be opened for writing in spite of its mode and was then made
    // immutable. Opening it to append tests this without changing its content.
    bool set;
    // Runs on every way out of the test, a skip included, so the fixture can delete the file.
    ~Immutable() {
      if (set) SetImmutable(path, false);
    }
  } immutable{root_ + "/sig",
              std::ofstream(root_ + "/sig", std::ios::app) && SetImmutable(root_ + "/sig", true)};
  // Asked again now that the file may be immutable: if it still opens, nothing here can keep this
  // user from writing, and there is no refusal to test.
  if (std::ofstream(root_ + "/sig", std::ios::app)) {
    GTEST_SKIP() << "this user may write any file, and can't make one immutable here";
  }
  ConfigureOutput(root_ + "/sig", "0");
  const auto before = Snapshot();
  ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 1);
  // The message is spelled out, with the bell in front and no space before the path, so a change
  // in what the program prints shows up here.
  EXPECT_EQ(result.out, kBannerLine + CrLfLines({CountMessage(1)}) +
                            "\aAttenzione!! Non riesco a creare" + root_ + "/sig\r\n");
  EXPECT_EQ(Snapshot(), before);
  // The run must not give itself the right to write by changing the file's mode.
  EXPECT_EQ(fs::status(root_ + "/sig").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(SharedRunsTest, ABrokenConsoleStopsNothing) {
  if (!kCanBreakConsoles) GTEST_SKIP() << "consoles can't be broken here";
  // A maxim far longer than a pipe holds, so the console breaks mid-run.
  std::vector<std::string> lines = {"@"};
  for (int i = 0; i < 2000; ++i) lines.push_back(std::string(200, static_cast<char>('a' + i % 26)));
  WriteFileBytes(root_ + "/maxims", CrLfLines(lines));
  ConfigureOutput(root_ + "/sig");
  const std::string signature = CrLfLines({lines.begin() + 1, lines.end()});

  ProgramOptions cut_short;
  cut_short.read_limit = 1;  // as `tevra | head -c1`
  ProgramResult result = RunTevra(cut_short);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "T");
  EXPECT_EQ(Read("sig"), signature);
  EXPECT_EQ(Read("tevra.log"), "1\r\n");

  ProgramOptions closed;
  closed.close_output = true;  // as `tevra >&-`
  result = RunTevra(closed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Read("sig"), signature);
  EXPECT_EQ(Read("tevra.log"), "1\r\n");  // the one maxim was used: a new cycle

  // Where the signature itself goes to standard output, it went nowhere.
  ConfigureOutput("");
  result = RunTevra(closed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.err,
      "tevra: \"\": standard output, which an empty setting 3 names, could not be written\r\n");
  EXPECT_EQ(Read("tevra.log"), "1\r\n");
}

TEST_F(SharedRunsTest, WhatIsNoPlainFileIsNeverRead) {
  std::vector<std::string> specials;
  if (MakeFifo(root_ + "/fifo")) specials.push_back(root_ + "/fifo");
  if (!EndlessDevice().empty()) specials.push_back(EndlessDevice());
  if (specials.empty()) GTEST_SKIP() << "no FIFOs or endless devices here";
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ProgramOptions quick;
  quick.timeout = seconds(20);
  const std::string one_maxim_shown = CrLfLines({"", "Chi va piano va sano.", ""});
  for (const std::string& special : specials) {
    ConfigureOutput(root_ + "/sig");
    fs::remove(bin_ + "/tevra.cfg");
    fs::create_symlink(special, bin_ + "/tevra.cfg");
    ProgramResult result = RunTevra(quick);
    EXPECT_FALSE(result.timed_out) << special;
    EXPECT_EQ(result.out, kBannerLine + MaximsMissingMessage("") + "\r\n") << special;
    fs::remove(bin_ + "/tevra.cfg");

    Configure({root_ + "/", special, root_ + "/sig", "0", "", ""});
    result = RunTevra(quick);
    EXPECT_FALSE(result.timed_out) << special;
    EXPECT_EQ(result.out, kBannerLine + MaximsMissingMessage(special) + "\r\n") << special;

    Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "0", "@" + special, ""});
    result = RunTevra(quick);
    EXPECT_FALSE(result.timed_out) << special;
    EXPECT_EQ(result.status, 0) << special;
    EXPECT_EQ(Read("sig"), "Chi va piano va sano.\r\n") << special;

    fs::create_directory(root_ + "/logs");
    fs::remove(root_ + "/logs/tevra.log");
    fs::create_symlink(special, root_ + "/logs/tevra.log");
    Configure({root_ + "/logs/", root_ + "/maxims", root_ + "/sig", "1", "", ""});
    result = RunTevra(quick);
    EXPECT_FALSE(result.timed_out) << special;
    EXPECT_EQ(result.status, 1) << special;
    EXPECT_EQ(result.out,
              CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(0, 1)}) +
                  one_maxim_shown + WriteFailedMessage(root_ + "/logs/tevra.log") + "\r\n")
        << special;
  }
}

TEST_F(SharedRunsTest, AnInterruptedRunLeavesTheOldSignatureOrTheNew) {
  if (!kCanBreakConsoles) GTEST_SKIP() << "programs can't be interrupted here";
  // A large header makes every run write for a while.
  WriteFileBytes(root_ + "/maxims", Numbered(1000));
  WriteFileBytes(root_ + "/header", std::string(4 << 20, 'h'));
  // The footer is a literal ".", the last byte written, so its presence shows that a signature was
  // finished.
  Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "0", "@" + root_ + "/header", "."});
  WriteFileBytes(root_ + "/sig", "old");
  std::mt19937 random(12);
  int interrupted = 0;
  for (int run = 0; run < 40; ++run) {
    ProgramOptions options;
    // The runs go through the signals in turn, so each is tried at several moments.
    options.interrupt_signal =
        kInterruptSignals[static_cast<std::size_t>(run) % kInterruptSignals.size()];
    // Between 0 and 19999 microseconds after the start, to hit a run before, during or after its
    // writing.
    options.interrupt_after = std::chrono::microseconds(random() % 20000);
    ProgramResult result = RunTevra(options);
    // A program ended by a signal reports 128 plus its number, so 130 for an interrupt with number
    // 2. A run that finished first is not counted.
    interrupted += result.status == 128 + options.interrupt_signal;
    const std::string sig = Read("sig");
    const bool old = sig == "old";
    // A whole signature has the 4194304 bytes of the header, a maxim right behind them and the "."
    // at the end. Once one run has finished, "old" is gone for good, and later interrupted runs
    // must leave some whole signature instead.
    const bool whole =
        sig.size() > (4u << 20) && sig.back() == '.' && sig.compare(4 << 20, 6, "maxim ") == 0;
    EXPECT_TRUE(old || whole) << "run " << run << ": " << sig.size() << " bytes";
    for (const auto& entry : fs::directory_iterator(root_)) {
      EXPECT_EQ(entry.path().filename().string().find(".tevra-"), std::string::npos)
          << "run " << run;
    }
  }
  // If no signal arrived in time, the loop would have tried nothing but undisturbed runs.
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace tevra
