/*
 * Writes small configuration files into a temporary directory, reads them back with ReadSettings
 * and compares the settings, the completeness flag and the causes. The first test covers the line
 * rules, the later ones a file that can't be opened, a read that fails, and line ends or an
 * encoding that hide the settings.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "system/fault_injection.h"

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"

namespace tevra {
namespace {

// ReadSettings takes the system's own path type, which is wide text on Windows, so the tests'
// narrow paths are converted.
NativePath Native(const std::string& path) { return std::filesystem::path(path).native(); }

// In the order of the file, so that one comparison covers all six settings.
std::vector<std::string> AsList(const Settings& s) {
  return {s.LogDirectory, s.MaximsFile, s.OutputFile, s.LogSwitch, s.Header, s.Footer};
}

TEST(SettingsTest, ReadsSixSettingLinesSkippingComments) {
  const std::string e;
  const std::string kBom = "\xEF\xBB\xBF";
  const struct {
    // A blank line fills a slot like any other, a comment none. Of 300 characters 255 are kept and
    // the rest is dropped, not carried into the next setting. The byte 1A ends the text, so the
    // "f" after it is not read and only five settings are found.
    std::string file;
    std::vector<std::string> settings;
    bool complete;
  } cases[] = {
      {CrLfLines({"d/", "m", "o", "1", "h", "f"}), {"d/", "m", "o", "1", "h", "f"}, true},
      {CrLfLines({"#c", "d/", "#c", "m", "o", "#", "1", "h", "f", "#c"}),
       {"d/", "m", "o", "1", "h", "f"},
       true},
      {CrLfLines({"1", "2", "3", "4", "5", "6", "7", "8"}), {"1", "2", "3", "4", "5", "6"}, true},
      {CrLfLines({"", " # not a comment ", "", "1", "", ""}),
       {e, " # not a comment ", e, "1", e, e},
       true},
      {"a\r\nb\r\nc\r\nd\r\ne\r\nlast", {"a", "b", "c", "d", "e", "last"}, true},
      {"", {e, e, e, e, e, e}, false},
      {CrLfLines({"a", "b", "#c"}), {"a", "b", e, e, e, e}, false},
      {"a\nb\nc\nd\ne\nf\n", {"a\nb\nc\nd\ne\nf\n", e, e, e, e, e}, false},
      {CrLfLines({"a", "b", "c", "d", "e"}) + "\x1A" + CrLfLines({"f"}),
       {"a", "b", "c", "d", "e", e},
       false},
      {CrLfLines({std::string(300, 'x'), "b", "c", "d", "e", "f"}),
       {std::string(255, 'x'), "b", "c", "d", "e", "f"},
       true},
      // A byte-order mark ("UTF-8 with BOM") at the very start is not part
      // of the first line, whatever that line is; anywhere else it is text.
      {kBom + CrLfLines({"# c", "d/", "m", "o", "1", "h", "f"}),
       {"d/", "m", "o", "1", "h", "f"},
       true},
      {kBom + CrLfLines({std::string(300, 'x'), "b", "c", "d", "e", "f"}),
       {std::string(255, 'x'), "b", "c", "d", "e", "f"},
       true},
      {CrLfLines({"#", kBom + "# c", kBom, "m", "o", "1", "h", "f"}),
       {kBom + "# c", kBom, "m", "o", "1", "h"},
       true},
      {kBom, {e, e, e, e, e, e}, false},
      {kBom + kBom + CrLfLines({"a"}), {kBom + "a", e, e, e, e, e}, false},
      {"\xEF\xBB" + CrLfLines({"# c"}), {"\xEF\xBB# c", e, e, e, e, e}, false},
  };
  const std::string dir = MakeTempDirectory();
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/tevra.cfg", c.file);
    const Configuration read = ReadSettings(Native(dir + "/tevra.cfg"), "tevra.cfg");
    EXPECT_EQ(read.complete, c.complete) << testing::PrintToString(c.file);
    EXPECT_EQ(AsList(read.settings), c.settings) << testing::PrintToString(c.file);
    EXPECT_TRUE(read.identity.has_value());
  }
}

TEST(SettingsTest, MissingOrDirectoryFileLeavesAllEmptyAndSaysWhy) {
  const std::string dir = MakeTempDirectory();
  // None of these opens as a file: a missing one, a folder, an empty path.
  for (const std::string& path : {dir + "/none.cfg", dir, std::string()}) {
    const Configuration read = ReadSettings(Native(path), path);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(AsList(read.settings), std::vector<std::string>(6));
    EXPECT_FALSE(read.identity.has_value());
    ASSERT_EQ(read.causes.size(), 1u) << path;
    EXPECT_EQ(read.causes[0].file, path);
  }
}

// What was read before a read failed is not the file: nothing of it is used.
TEST(SettingsTest, AFailedReadLeavesAllEmptyAndSaysWhy) {
  const std::string path = MakeTempDirectory() + "/tevra.cfg";
  // The file holds all six settings, so empty ones can only come from the failed read.
  WriteFileBytes(path, CrLfLines({"#" + std::string(70000, 'x'), "d/", "m", "o", "1", "h", "f"}));
  InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, 1);
  const Configuration read = ReadSettings(Native(path), "the cfg");
  // Cleared before the checks, as a failed ASSERT_EQ leaves the test at once and would skip it.
  ClearFailures();
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(AsList(read.settings), std::vector<std::string>(6));
  ASSERT_EQ(read.causes.size(), 1u);
  EXPECT_EQ(read.causes[0].file, "the cfg");
  EXPECT_EQ(read.causes[0].what,
            "can't be read: " + SystemErrorText(ErrorOf(SystemFailure::kInputOutput)));
}

TEST(SettingsTest, LfLineEndsAreACause) {
  const std::string path = MakeTempDirectory() + "/tevra.cfg";
  // In the first file the whole text is one line; in the second only the line after a proper
  // comment holds an LF, so looking at the first line alone would miss it.
  for (const std::string& file :
       {std::string("d/\nm\no\n1\n\n\n"), std::string("#\r\nd/\nm\r\n")}) {
    WriteFileBytes(path, file);
    const Configuration read = ReadSettings(Native(path), "the cfg");
    ASSERT_EQ(read.causes.size(), 1u) << file;
    EXPECT_EQ(read.causes[0].what,
              "has LF line ends, which it reads as one long line: they must be CR LF");
    EXPECT_FALSE(read.causes[0].failure);
  }
  WriteFileBytes(path, CrLfLines({"d/", "m", "o", "1", "h", "f"}));
  EXPECT_TRUE(ReadSettings(Native(path), "the cfg").causes.empty());
  // Notepad's "Unicode" has CR LF line ends too, in UTF-16: its lone LFs
  // are no sign of LF line ends.
  std::string utf16;
  // A zero byte after each character makes CR LF the bytes 0D 00 0A 00, where the LF no longer
  // follows the CR directly.
  for (const char c : CrLfLines({"d/", "m", "o", "1", "h", "f"})) utf16 += {c, '\0'};
  // With and without the mark FF FE; a single cause is expected, as ReadSettings tests for UTF-16
  // before it tells of LF line ends.
  for (const std::string& file : {"\xFF\xFE" + utf16, utf16}) {
    WriteFileBytes(path, file);
    const Configuration read = ReadSettings(Native(path), "the cfg");
    ASSERT_EQ(read.causes.size(), 1u) << testing::PrintToString(file);
    EXPECT_EQ(read.causes[0].what,
              "looks like UTF-16 text, which holds no setting here: save it as ANSI or UTF-8");
  }
}

}  // namespace
}  // namespace tevra
