// Runs the built program on files that people break by hand, by copying
// between systems or by truncating: every one must end in its defined
// behaviour, and no file but the output and the usage log may change.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/end_to_end_test_util.h"
#include "testing/files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

// Each "@" line opens a maxim, so these are maxims 1 to 3 and a pick of number 3 shows "tre".
const std::string kThreeMaxims = CrLfLines({"@", "uno", "@", "due", "@", "tre"});

// The standard fixes the output of std::mt19937, and the remainder is taken directly, not through
// a distribution, so a seed gives the same bytes on every platform and a failure can be repeated.
std::string Garbage(unsigned seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random() % 256);
  return bytes;
}

std::string Counts(int count) { return CountMessage(count) + "\r\n"; }

std::string UsedCounts(int used, int count) { return UsedCountsMessage(used, count) + "\r\n"; }

class HostileInputTest : public EndToEndTest {
 protected:
  // Runs the program and expects only the files at the given names (below
  // the root) to have changed.
  ProgramResult RunExpectingChangesOnlyTo(const std::vector<std::string>& names) {
    // The snapshots map names to contents, so a file that was added, removed or altered makes them
    // differ.
    std::map<std::string, std::string> before = Snapshot();
    ProgramResult result = RunTevra();
    std::map<std::string, std::string> after = Snapshot();
    // Erasing an absent name does nothing, so a run may also create a listed file; a listed file
    // that stays as it was passes too.
    for (const std::string& name : names) {
      before.erase(name);
      after.erase(name);
    }
    EXPECT_EQ(before, after);
    return result;
  }
};

TEST_F(HostileInputTest, MaximsFilesOfAnyShape) {
  // 255 characters are the most that is kept of a line: one more loses its "y", and of 100000 the
  // rest is dropped, not carried over to a new line, so "z" comes next.
  const std::string x255(255, 'x');
  const struct {
    const char* label;
    // Text with a NUL inside needs its length given, 16 bytes in the first case, or the string
    // would end at the NUL.
    std::string maxims;
    // LF alone ends no line: "@\nuno\n@\ndue\n" is one line that starts with "@", hence one maxim
    // without any text.
    int count;
    std::string lines;
  } cases[] = {
      {"NUL bytes", std::string("@\r\nnul\0byte\r\n\0\r\n", 16), 1,
       CrLfLines({std::string("nul\0byte", 8), std::string(1, '\0')})},
      {"end mark inside", "@\r\nbefore\x1A@\r\nafter\r\n", 1, CrLfLines({"before"})},
      {"a line of 255", "@\r\n" + x255 + "\r\n", 1, CrLfLines({x255})},
      {"a line of 256", "@\r\n" + x255 + "y\r\n", 1, CrLfLines({x255})},
      {"a line of 100000", "@\r\n" + std::string(100000, 'x') + "\r\nz\r\n", 1,
       CrLfLines({x255, "z"})},
      {"only CRs", std::string(1000, '\r'), 0, ""},
      {"only LFs", std::string(1000, '\n'), 0, ""},
      {"LF line ends: one separator line", "@\nuno\n@\ndue\n", 1, ""},
      {"empty", "", 0, ""},
  };
  // No case holds more than one maxim, so the pick is known although no log is kept.
  for (const auto& c : cases) {
    WriteFileBytes(root_ + "/maxims", c.maxims);
    ConfigureOutput(root_ + "/sig", "0");
    ProgramResult result = RunExpectingChangesOnlyTo({"sig"});
    EXPECT_EQ(result.status, 0) << c.label;
    // The console shows the maxim between two empty lines, which stay even when there is no maxim;
    // the file gets the maxim's lines alone.
    EXPECT_EQ(result.out, kBannerLine + Counts(c.count) + "\r\n" + c.lines + "\r\n") << c.label;
    EXPECT_EQ(Read("sig"), c.lines) << c.label;
  }
  // The configuration of the last case still stands. What random bytes hold as maxims is not
  // predicted, only that the run ends well, starts with its banner and changes nothing but the
  // output.
  WriteFileBytes(root_ + "/maxims", Garbage(1, 100000));
  ProgramResult result = RunExpectingChangesOnlyTo({"sig"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind(kBannerLine, 0), 0u);
}

TEST_F(HostileInputTest, ConfigurationFilesOfAnyShape) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  const std::string maxims = root_ + "/maxims";
  // A configuration without a usable second line names the empty path as its maxims file.
  const std::string missing_nothing = MaximsMissingMessage("") + "\r\n";
  const struct {
    const char* label;
    // The lines are, in order, the log's directory, the maxims file, the output, the log switch,
    // the header and the footer. Twenty CRs count as enough lines, all empty, while twenty LFs are
    // one line and so a short configuration.
    std::string cfg;
    int status;
    // In the end mark case the "1" after the mark must not switch the log on, so no line with used
    // counts is expected.
    std::string out;
  } cases[] = {
      // A NUL would cut the name short and open another file: it names none.
      {"NUL in a path", CrLfLines({"", maxims + std::string("\0.txt", 5), "0", "0", "", ""}), 1,
       kBannerLine + MaximsMissingMessage(maxims + std::string("\0.txt", 5)) + "\r\n"},
      // A control character names no file either: no DOS name holds one,
      // and a half-converted file (LF line ends from line 3 on) would make
      // an output file named with line ends.
      {"tab in a path", CrLfLines({"", maxims + "\t", "0", "0", "", ""}), 1,
       kBannerLine + MaximsMissingMessage(maxims + "\t") + "\r\n"},
      {"LF line ends after the maxims", CrLfLines({"", maxims}) + root_ + "/sig\n0\n\n\n", 1,
       kBannerLine + std::string(kShortConfiguration) + "\r\n" + Counts(1) +
           CannotCreateMessage(root_ + "/sig\n0\n\n\n") + "\r\n"},
      {"end mark inside", CrLfLines({"", maxims, "0"}) + "\x1A" + CrLfLines({"1", "$V", "$V"}), 0,
       kBannerLine + std::string(kShortConfiguration) + "\r\n" + Counts(1) +
           "\r\nChi va piano va sano.\r\n\r\n"},
      {"only CRs", std::string(20, '\r'), 1, kBannerLine + missing_nothing},
      {"only LFs", std::string(20, '\n'), 1,
       kBannerLine + std::string(kShortConfiguration) + "\r\n" + missing_nothing},
      {"LF line ends", "\n" + maxims + "\n0\n0\n\n\n", 1,
       kBannerLine + std::string(kShortConfiguration) + "\r\n" + missing_nothing},
  };
  for (const auto& c : cases) {
    WriteFileBytes(bin_ + "/tevra.cfg", c.cfg);
    // No file at all may change here, not even where a case gets as far as naming an output.
    ProgramResult result = RunExpectingChangesOnlyTo({});
    EXPECT_EQ(result.status, c.status) << c.label;
    EXPECT_EQ(result.out, c.out) << c.label;
  }
  std::string garbage = Garbage(2, 3000);
  WriteFileBytes(bin_ + "/tevra.cfg", garbage);
  ProgramResult result = RunExpectingChangesOnlyTo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind(kBannerLine, 0), 0u);

  // The file has to go first, as a directory can't be made over it. The directory then reads as
  // empty settings, without the notice of a short configuration.
  fs::remove(bin_ + "/tevra.cfg");
  fs::create_directory(bin_ + "/tevra.cfg");
  result = RunExpectingChangesOnlyTo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + missing_nothing);
}

TEST_F(HostileInputTest, UsageLogsOfAnyShape) {
  WriteFileBytes(root_ + "/maxims", kThreeMaxims);
  // An end mark is cut off, with all after it, only near the log's end. In "2\x1Ajunk" it is 5
  // bytes from the end and goes; these 200 bytes put it 201 from the end, where it stays.
  const std::string junk(200, 'j');
  // Each log leaves only maxim 3 free, so the pick is known.
  const struct {
    const char* label;
    // 4294967298 is 2^32 + 2 and -4294967295 is 1 - 2^32: in 32 bits they would wrap to 2 and 1,
    // which the log holds anyway, so two maxims are used either way.
    std::string log;
    int used;
    // The new entry starts on its own line, so "1 2" first gets a line end; a last LF or NUL gets
    // none.
    std::string after;
  } cases[] = {
      {"NUL bytes", std::string("1\r\n\0\r\n2\0", 8), 2,
       std::string("1\r\n\0\r\n2\0", 8) + "3\r\n"},
      {"end mark near the end",
       "1\r\n2\x1A"
       "junk",
       2, "1\r\n2\r\n3\r\n"},
      {"end mark further back", "1\r\n2\r\n\x1A" + junk, 2, "1\r\n2\r\n\x1A" + junk + "\r\n3\r\n"},
      {"beyond 32 bits", "1\r\n4294967298\r\n-4294967295\r\n2\r\n", 2,
       "1\r\n4294967298\r\n-4294967295\r\n2\r\n3\r\n"},
      {"no line ends", "1 2", 2, "1 2\r\n3\r\n"},
      {"LF line ends", "1\n2\n", 2, "1\n2\n3\r\n"},
  };
  ConfigureOutput(root_ + "/sig");
  for (const auto& c : cases) {
    // Each run appends to the log, so it is written anew for every case.
    WriteFileBytes(root_ + "/tevra.log", c.log);
    ProgramResult result = RunExpectingChangesOnlyTo({"sig", "tevra.log"});
    EXPECT_EQ(result.status, 0) << c.label;
    EXPECT_EQ(result.out, kBannerLine + Counts(3) + UsedCounts(c.used, 3) + "\r\ntre\r\n\r\n")
        << c.label;
    EXPECT_EQ(Read("tevra.log"), c.after) << c.label;
  }

  // Which maxims these logs mark as used is left open. The garbage depends on its seed and size:
  // other bytes could have an end mark near the end, where the log is cut.
  for (const std::string& log : {std::string(500, '\r'), Garbage(3, 5000)}) {
    WriteFileBytes(root_ + "/tevra.log", log);
    ProgramResult result = RunExpectingChangesOnlyTo({"sig", "tevra.log"});
    EXPECT_EQ(result.status, 0);
    const std::string after = Read("tevra.log");
    // A log that came out shorter than before fails this comparison too.
    EXPECT_EQ(after.compare(0, log.size(), log), 0) << "nothing before the new entry is lost";
  }
}

TEST_F(HostileInputTest, PathsThatNameDirectories) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  // A directory takes the log's name, and the header and footer both include the root, a directory
  // as well.
  fs::create_directories(root_ + "/logs/tevra.log");
  Configure({root_ + "/logs/", root_ + "/maxims", root_ + "/sig", "1", "@" + root_, "@" + root_});
  // A log that can't be made is a failed write, after the output.
  ProgramResult result = RunExpectingChangesOnlyTo({"sig"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + Counts(1) + UsedCounts(0, 1) + "Chi va piano va sano.\r\n" +
                            WriteFailedMessage(root_ + "/logs/tevra.log") + "\r\n");
  // Header and footer name the same directory, yet its complaint is expected once, after the
  // log's.
  EXPECT_EQ(result.err,
            CrLfLines({"tevra: \"" + root_ + "/logs/tevra.log\": is not a regular file",
                       "tevra: \"" + root_ +
                           "\": is not a regular file, so the include copies nothing"}));
  EXPECT_EQ(Read("sig"), "Chi va piano va sano.\r\n");
  EXPECT_TRUE(fs::is_directory(root_ + "/logs/tevra.log"));

  // A directory given as the maxims file is reported just like a missing one.
  Configure({"", root_, "0", "0", "", ""});
  result = RunExpectingChangesOnlyTo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + MaximsMissingMessage(root_) + "\r\n");
}

TEST_F(HostileInputTest, IncludeFilesOfAnyShape) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  // The include is copied up to its end mark: 12 of these 17 bytes, the NUL among them.
  WriteFileBytes(root_ + "/head", std::string("nul\0 and end\x1Amark", 17));
  Configure(
      {"", root_ + "/maxims", root_ + "/sig", "0", "@" + root_ + "/head", "@" + root_ + "/sig"});
  ProgramResult result = RunExpectingChangesOnlyTo({"sig"});
  EXPECT_EQ(result.status, 0);
  // The console shows the maxim alone; what the header include holds goes only to the file.
  EXPECT_EQ(result.out, kBannerLine + Counts(1) + "Chi va piano va sano.\r\n");
  // The footer is the output file itself: it is copied as it was before the
  // run, each time.
  const std::string written = std::string("nul\0 and end", 12) + "Chi va piano va sano.\r\n";
  EXPECT_EQ(Read("sig"), written);
  result = RunExpectingChangesOnlyTo({"sig"});
  EXPECT_EQ(result.status, 0);
  // The first run found no output to include, so its footer was empty. The second adds the first's
  // whole text after its own header and maxim.
  EXPECT_EQ(Read("sig"), written + written);
}

TEST_F(HostileInputTest, OutputThatCannotBeWritten) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  // The only maxim is already used, so this run would begin a new cycle.
  WriteFileBytes(root_ + "/tevra.log", "1\r\n");
  // A "directory" that is a file can't hold one, whoever runs the test.
  const std::string output = root_ + "/locked/sig";
  WriteFileBytes(root_ + "/locked", "");
  ConfigureOutput(output);
  ProgramResult result = RunExpectingChangesOnlyTo({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBannerLine + Counts(1) + UsedCounts(1, 1) + std::string(kAllUsedMessage) +
                            "\r\n" + CannotCreateMessage(output) + "\r\n");
  // The new cycle must not cut the log or add to it when the output could not be created, or a
  // maxim nobody received would count as used.
  EXPECT_EQ(Read("tevra.log"), "1\r\n");
}

}  // namespace
}  // namespace tevra
