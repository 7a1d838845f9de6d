#include "app/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/log_switch_cases_test_util.h"
#include "app/messages.h"
#include "system/fault_injection.h"
#include "system/fixed_clock_test_util.h"
#include "testing/files.h"

namespace tevra {
namespace {

// Seeds whose first draw is known (the generator's sequence is standard):
// seed 1 draws 1 of 2, seed 11 draws 3 of 5.
constexpr std::uint64_t kDrawsFirstOfTwo = 1;
constexpr std::uint64_t kDrawsThirdOfFive = 11;

class RunTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDirectory(); }

  void Configure(const std::string& output, const std::string& log_switch,
                 const std::string& header = "", const std::string& footer = "") {
    WriteFileBytes(dir_ + "/tevra.cfg", CrLfLines({"# test", dir_ + "/", dir_ + "/maxims", output,
                                                   log_switch, header, footer}));
  }
  // A single argument is the log switch, not the output, which is then dir_/out.
  void Configure(const std::string& log_switch) { Configure(dir_ + "/out", log_switch); }

  void Maxims(const std::vector<std::string>& lines) {
    WriteFileBytes(dir_ + "/maxims", CrLfLines(lines));
  }

  int RunOnce(std::uint64_t seed = kDrawsFirstOfTwo) {
    console_.clear();
    errors_.clear();
    console_sink_ = TextSink::InMemory(&console_);
    errors_sink_ = TextSink::InMemory(&errors_);
    if (console_room_ > 0) console_sink_.FailAfter(console_room_);
    RunEnvironment environment;
    environment.config_path = std::filesystem::path(dir_ + "/tevra.cfg").native();
    environment.config_name = dir_ + "/tevra.cfg";
    environment.clock = FixedClock;
    environment.seed = seed;
    environment.console = &console_sink_;
    environment.errors = &errors_sink_;
    environment.causes = causes_;
    return tevra::Run(environment);
  }

  std::string Log() { return ReadFileBytes(dir_ + "/tevra.log"); }
  std::string Out() { return ReadFileBytes(dir_ + "/out"); }

  std::string dir_;
  std::string console_;
  std::string errors_;  // standard error
  TextSink console_sink_;
  TextSink errors_sink_;
  Causes causes_;  // found before the run
  std::uint64_t console_room_ = 0;
};

TEST_F(RunTest, WritesEveryLineOfARunWithTheLogOn) {
  Configure(dir_ + "/out", "1", "-- $O:$m$W", "@" + dir_ + "/footer");
  WriteFileBytes(dir_ + "/footer", "footer\r\n");
  Maxims({"@", "only maxim", "second line", "@"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(console_, CrLfLines({std::string(kBanner), CountMessage(2), UsedCountsMessage(0, 2), "",
                                 "only maxim", "second line"}));
  EXPECT_EQ(Out(), "-- 8:3\r\nonly maxim\r\nsecond line\r\nfooter\r\n");
  EXPECT_EQ(Log(), "1\r\n");
  EXPECT_EQ(errors_, "");
}

TEST_F(RunTest, WritesWhatWasFoundBeforeTheRunToStandardError) {
  Configure("1");
  Maxims({"@", "m1"});
  causes_ = {{"/home/anna/tevra/tevra.cfg", "not read: a trap"}};
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(errors_, "tevra: \"/home/anna/tevra/tevra.cfg\": not read: a trap\r\n");
}

TEST_F(RunTest, ShowsEveryMaximOnceBeforeStartingAgain) {
  Configure("1");
  Maxims({"@", "m1", "@", "m2", "@", "m3", "@", "m4", "@", "m5"});
  std::set<std::string> shown;
  // Different seeds may draw the same position, but the log takes used maxims out of the draw, so
  // five runs must give five texts.
  for (std::uint64_t seed = 0; seed < 5; ++seed) {
    EXPECT_EQ(RunOnce(seed * 7919), 0);
    shown.insert(Out());
    EXPECT_EQ(console_.find(kAllUsedMessage), std::string::npos);
  }
  EXPECT_EQ(shown.size(), 5u);
  // The sixth run finds all five used. It still reports 5 of 5, then draws among all of them
  // again, and the log starts afresh with just the 3.
  EXPECT_EQ(RunOnce(kDrawsThirdOfFive), 0);
  EXPECT_EQ(console_, CrLfLines({std::string(kBanner), CountMessage(5), UsedCountsMessage(5, 5),
                                 std::string(kAllUsedMessage), "", "m3", ""}));
  EXPECT_EQ(Log(), "3\r\n");
}

TEST_F(RunTest, NeverUsedCountMayBeNegative) {
  Configure("1");
  Maxims({"@", "a", "@", "b"});
  // 7 and 9 name no maxim here but count as used: 2 - 4 = -2.
  WriteFileBytes(dir_ + "/tevra.log", "1\r\n2\r\n7\r\n9\r\n");
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_NE(console_.find(UsedCountsMessage(4, 2) + "\r\n"), std::string::npos);
  EXPECT_NE(console_.find("(esclusa l'attuale): -2\r\n"), std::string::npos);
}

TEST_F(RunTest, LogSwitchIsOnlyTheFirstCharacterOne) {
  Maxims({"@", "a"});
  for (const LogSwitchCase& c : kLogSwitchCases) {
    // A log left by the case before would hide that a switched-off run writes none.
    std::filesystem::remove(dir_ + "/tevra.log");
    Configure(c.value);
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_EQ(console_.find("usate") != std::string::npos, c.on) << c.value;
    EXPECT_EQ(Log(), c.on ? "1\r\n" : "<missing>") << c.value;
  }
}

TEST_F(RunTest, MissingMaximsFileEndsAfterCreatingTheLog) {
  Configure("1");
  EXPECT_EQ(RunOnce(), 1);
  EXPECT_EQ(console_, CrLfLines({std::string(kBanner), MaximsMissingMessage(dir_ + "/maxims")}));
  // Empty rather than "<missing>": loading the log creates it before the run gives up.
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Out(), "<missing>");
}

TEST_F(RunTest, ShortConfigurationIsReportedAndTheRunGoesOn) {
  // Four settings are missing and read as empty, so the log is off and the output is standard
  // output. That is why "a" appears twice, once as shown and once as output.
  WriteFileBytes(dir_ + "/tevra.cfg", CrLfLines({"", dir_ + "/maxims"}));
  Maxims({"@", "a"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(console_, CrLfLines({std::string(kBanner), std::string(kShortConfiguration),
                                 CountMessage(1), "", "a", "a", ""}));
}

TEST_F(RunTest, OutputThatCannotBeCreatedLeavesTheLogAlone) {
  Maxims({"@", "a"});
  // Entry 5 leaves maxim 1 free, so a run that got further would append "1".
  WriteFileBytes(dir_ + "/tevra.log", "5\r\n");
  for (const std::string& output : {dir_ + "/no/dir/out", dir_}) {
    Configure(output, "1");
    EXPECT_EQ(RunOnce(), 1);
    EXPECT_EQ(console_, CrLfLines({std::string(kBanner), CountMessage(1), UsedCountsMessage(1, 1),
                                   CannotCreateMessage(output)}));
    EXPECT_EQ(Log(), "5\r\n");
  }
}

// The new signature took the output's name, but its folder could not be
// flushed after: the run is no failed write (the log gets its entry), and
// standard error says what a power cut may still do.
TEST_F(RunTest, AFolderThatCouldNotBeFlushedAfterTheRenameIsNoFailedWrite) {
  Maxims({"@", "a", "@"});
  // The new file's data is flushed first, then its folder (where new names
  // need a flush of their own), then, with the log on, the log.
  Configure("0");
  InjectFailure(SystemCall::kFlush, SystemFailure::kNoRoom, 1);
  RunOnce();
  const bool folder_flushed = !FailurePending(SystemCall::kFlush);
  ClearFailures();
  if (!folder_flushed) GTEST_SKIP() << "new names here need no flush";
  Configure("1");
  WriteFileBytes(dir_ + "/out", "old\r\n");
  WriteFileBytes(dir_ + "/tevra.log", "");
  InjectFailure(SystemCall::kFlush, SystemFailure::kNoRoom, 1);
  const int status = RunOnce();
  ClearFailures();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Out(), "a\r\n");
  EXPECT_EQ(Log(), "1\r\n");
  EXPECT_EQ(errors_, "tevra: \"" + dir_ +
                         "/out\": is written, but its folder could not be flushed: a power cut "
                         "may bring the old one back\r\n");
}

// An output file that can't be made or written: the console's line, and
// one line on standard error that says why in the system's words.
TEST_F(RunTest, AnOutputThatFailsSaysWhy) {
  Configure("0");
  Maxims({"@", "a"});
  const std::string made = "can't be made or written: ";
  const std::string whole = "could not be written whole: ";
  const struct {
    SystemCall call;
    SystemFailure failure;
    bool in_place;  // the output has a second name: it is written in place
    std::string what;
  } cases[] = {
      {SystemCall::kOpen, SystemFailure::kDenied, false, made},
      {SystemCall::kMakeFile, SystemFailure::kNoRoom, false, made},
      {SystemCall::kWrite, SystemFailure::kNoRoom, false, whole},
      {SystemCall::kWrite, SystemFailure::kTooLarge, false, whole},
      {SystemCall::kFlush, SystemFailure::kInputOutput, false, whole},
      {SystemCall::kLink, SystemFailure::kNoRoom, false, whole},
      {SystemCall::kRename, SystemFailure::kInputOutput, false, whole},
      {SystemCall::kTruncate, SystemFailure::kInputOutput, true, whole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    std::filesystem::remove(dir_ + "/second");
    WriteFileBytes(dir_ + "/out", "the old one");
    std::error_code error;
    if (c.in_place) std::filesystem::create_hard_link(dir_ + "/out", dir_ + "/second", error);
    if (error) continue;  // no hard links here
    InjectFailure(c.call, c.failure);
    const int status = RunOnce();
    const bool met = !FailurePending(c.call);
    ClearFailures();
    if (!met) continue;  // this system makes no such call
    EXPECT_EQ(status, 1);
    EXPECT_EQ(
        console_.substr(console_.rfind('\a')),
        (c.what == made ? CannotCreateMessage(dir_ + "/out") : WriteFailedMessage(dir_ + "/out")) +
            "\r\n");
    const std::string said = SystemErrorText(ErrorOf(c.failure));
    EXPECT_EQ(errors_, "tevra: \"" + dir_ + "/out\": " + c.what + said +
                           (c.what == whole ? ": the old one is kept" : "") + "\r\n");
    EXPECT_EQ(Out(), "the old one");
  }
  // Nor may it be one of the run's own files.
  Configure(dir_ + "/maxims", "0");
  EXPECT_EQ(RunOnce(), 1);
  EXPECT_EQ(errors_, "tevra: \"" + dir_ +
                         "/maxims\": is tevra.cfg, the maxims file, the usage "
                         "log or the program itself, which the output must not be\r\n");
}

TEST_F(RunTest, ZeroOutputFileShowsTheMaximOnly) {
  Configure("0ignored", "0", "$V", "@" + dir_ + "/maxims");
  Maxims({"@", "first", "@"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(console_, CrLfLines({std::string(kBanner), CountMessage(2), "", "first"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/0ignored"));
}

TEST_F(RunTest, EmptyOutputFileIsTheConsoleInProgramOrder) {
  Configure("", "0", "H$W", "F");
  Maxims({"@", "first", "@"});
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(
      console_,
      CrLfLines({std::string(kBanner), CountMessage(2), "H", "", "first", "first"}) + "F\r\n");
}

TEST_F(RunTest, FailedStandardOutputEndsTheRunUnlogged) {
  Maxims({"@", "first", "@"});
  WriteFileBytes(dir_ + "/tevra.log", "");
  // Standard output as the output file: the maxim goes to the console
  // first, then as output, and the disk fills two bytes into that copy.
  Configure("", "1");
  const std::string shown =
      CrLfLines({std::string(kBanner), CountMessage(2), UsedCountsMessage(0, 2), "", "first"});
  console_room_ = shown.size() + 2;
  EXPECT_EQ(RunOnce(), 1);
  EXPECT_EQ(console_, shown + "fi");
  EXPECT_EQ(
      errors_,
      "tevra: \"\": standard output, which an empty setting 3 names, could not be written\r\n");
  EXPECT_EQ(Log(), "");
}

TEST_F(RunTest, IncludeThatIsTheOutputFileCopiesItsOldContent) {
  Configure(dir_ + "/out", "0", "@" + dir_ + "/out", "@" + dir_ + "/out");
  Maxims({"@", "first", "@"});
  WriteFileBytes(dir_ + "/out", "old content\r\n");
  EXPECT_EQ(RunOnce(), 0);
  // The new file takes the old one's place only at the end: both copies are
  // of the old content.
  EXPECT_EQ(Out(), "old content\r\nfirst\r\nold content\r\n");
}

const std::string kBannerLine = std::string(kBanner) + "\r\n";

// A read that fails is no end of the file: whichever file it is, the run
// ends with status 1 before anything is written, and says why.
// A log that can't take the run's entry: the console's line, and why on
// standard error, in the system's words where it gave them.
TEST_F(RunTest, AnEntryThatCantBeWrittenSaysWhy) {
  Configure("0", "1");
  Maxims({"@", "m1", "@", "m2"});
  WriteFileBytes(dir_ + "/tevra.log", "2\r\n");
  InjectRoom(SystemCall::kWrite, 0);
  EXPECT_EQ(RunOnce(), 1);
  ClearFailures();
  EXPECT_EQ(console_.substr(console_.rfind('\a')),
            WriteFailedMessage(dir_ + "/tevra.log") + "\r\n");
  EXPECT_EQ(errors_, "tevra: \"" + dir_ + "/tevra.log\": the run's entry could not be written: " +
                         SystemErrorText(ErrorOf(SystemFailure::kNoRoom)) + "\r\n");
  EXPECT_EQ(Log(), "2\r\n");
}

TEST_F(RunTest, AFailedReadOfAnyFileEndsTheRunWithNothingWritten) {
  Configure(dir_ + "/out", "1", "@" + dir_ + "/header", "@" + dir_ + "/footer");
  Maxims({"@", "m1"});
  WriteFileBytes(dir_ + "/header", "h\r\n");
  WriteFileBytes(dir_ + "/footer", "f\r\n");
  const std::string eio =
      ": can't be read: " + SystemErrorText(ErrorOf(SystemFailure::kInputOutput));
  const std::string counts = CountMessage(1) + "\r\n" + UsedCountsMessage(1, 1) + "\r\n";
  const std::string header = kBannerLine + counts + std::string(kAllUsedMessage) + "\r\n";
  const struct {
    const char* file;
    int skip;  // the reads before it: tevra.cfg, the maxims, the log (read whole), header,
               // footer
    std::string shown;
  } cases[] = {
      {"tevra.cfg", 0, kBannerLine + MaximsMissingMessage("") + "\r\n"},
      {"maxims", 1, kBannerLine + MaximsMissingMessage(dir_ + "/maxims") + "\r\n"},
      {"tevra.log", 2, kBannerLine + WriteFailedMessage(dir_ + "/tevra.log") + "\r\n"},
      {"header", 3, header + WriteFailedMessage(dir_ + "/out") + "\r\n"},
      {"footer", 4, header + "m1\r\n" + WriteFailedMessage(dir_ + "/out") + "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir_ + "/out", "old");
    WriteFileBytes(dir_ + "/tevra.log", "1\r\n");
    InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, c.skip);
    EXPECT_EQ(RunOnce(), 1) << c.file;
    ClearFailures();
    EXPECT_EQ(console_, c.shown) << c.file;
    EXPECT_EQ(errors_, "tevra: \"" + dir_ + "/" + c.file + "\"" + eio + "\r\n") << c.file;
    EXPECT_EQ(Out(), "old") << c.file;
    EXPECT_EQ(Log(), "1\r\n") << c.file;
  }
  EXPECT_EQ(RunOnce(), 0);
  EXPECT_EQ(Out(), "h\r\nm1\r\nf\r\n");
}

// A maxims file larger than a block is read where the count reads it and
// again where the maxim is.
TEST_F(RunTest, AFailedReadOfALargeMaximsFileAnywhereEndsTheRun) {
  Configure(dir_ + "/out", "0");
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; ++i) lines.insert(lines.end(), {"@", "maxim " + std::to_string(i)});
  Maxims(lines);
  const std::string counted = kBannerLine + CountMessage(5000) + "\r\n";
  const struct {
    int skip;  // the reads before it: tevra.cfg, the count's two blocks, its look at the start
    std::string shown;
  } cases[] = {
      {1, kBannerLine + MaximsMissingMessage(dir_ + "/maxims") + "\r\n"},
      {2, kBannerLine + MaximsMissingMessage(dir_ + "/maxims") + "\r\n"},
      {3, kBannerLine + MaximsMissingMessage(dir_ + "/maxims") + "\r\n"},
      {4, counted + "\r\n" + WriteFailedMessage(dir_ + "/out") + "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir_ + "/out", "old");
    InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, c.skip);
    EXPECT_EQ(RunOnce(), 1) << c.skip;
    EXPECT_FALSE(FailurePending(SystemCall::kRead)) << c.skip;
    ClearFailures();
    EXPECT_EQ(console_, c.shown) << c.skip;
    EXPECT_EQ(errors_, "tevra: \"" + dir_ + "/maxims\": can't be read: " +
                           SystemErrorText(ErrorOf(SystemFailure::kInputOutput)) + "\r\n")
        << c.skip;
    EXPECT_EQ(Out(), "old") << c.skip;
  }
}

}  // namespace
}  // namespace tevra
