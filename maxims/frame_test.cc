/*
 * Checks template expansion and include copying by writing through an in-memory sink and comparing
 * the resulting string. Fixed clocks make the date macros predictable, and one of them counts its
 * calls in a global. Include files are written to temporary directories first. The tests of broken
 * reads set a fault or a hook on the read call, run the copy, and clear it before they look at the
 * causes.
 */
#include "maxims/frame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "system/fault_injection.h"
#include "text/line_reader.h"

#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

// Month, day, hour and minute are single digits, so that zero padding would show: the macros give
// "2026-3-7 9:5".
LocalTime FivePastNine() { return {2026, 3, 7, 9, 5}; }

// A global, since the clock is a plain function without arguments; the test sets it to 0 before
// counting.
int clock_reads = 0;
LocalTime CountingClock() {
  ++clock_reads;
  return {2026, 12, 31, 23, 59};
}

TEST(FrameTest, ExpandsTemplateMacros) {
  // A "$" that starts no macro stays, and the character after it is looked at anew: "$$A" keeps
  // one "$" and then expands "$A" to 2026. Letters count by case, so "$a" is plain text, and "$mm"
  // is the minute followed by an "m".
  const struct {
    std::string text;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"$A-$M-$G $O:$m", "2026-3-7 9:5"},
      {"$V", "Tevra v. 2.9"},
      {"a$Wb$W", "a\r\nb\r\n"},
      {"$$A", "$2026"},
      {"$a$x$ $1", "$a$x$ $1"},
      {"end$", "end$"},
      {"$", "$"},
      {"$$", "$$"},
      {"$$$W", "$$\r\n"},
      {"100$ $mm", "100$ 5m"},
  };
  for (const auto& c : cases) {
    std::string out;
    TextSink out_sink = TextSink::InMemory(&out);
    ExpandTemplate(c.text, FivePastNine, &out_sink);
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(FrameTest, ReadsTheClockOncePerTemplate) {
  clock_reads = 0;
  std::string out;
  TextSink out_sink = TextSink::InMemory(&out);
  ExpandTemplate("$G/$M/$A $O:$m", CountingClock, &out_sink);
  EXPECT_EQ(clock_reads, 1);
  EXPECT_EQ(out, "31/12/2026 23:59");
  ExpandTemplate("$V$W$$x$", CountingClock, &out_sink);
  EXPECT_EQ(clock_reads, 1);  // no macro needed it
}

TEST(FrameTest, CopiesIncludeFilesUpToTheirEnd) {
  const std::string dir = MakeTempDirectory();
  // The literals with \x1A are split because the "af" of "after" would otherwise be read as more
  // hex digits. The one with a NUL gives its length, 8, as a C string would end at the NUL.
  const struct {
    std::string file;
    std::string out;
  } cases[] = {
      {"", ""},
      {"-- \r\nsig\r\n", "-- \r\nsig\r\n"},
      {"no line end", "no line end"},
      {"lone\nLF\r", "lone\nLF\r"},
      {"before\x1A"
       "after",
       "before"},
      {"\x1A"
       "after",
       ""},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {std::string(200000, 'z'), std::string(200000, 'z')},
      // A byte-order mark first is no part of the text; anywhere else it is.
      {"\xEF\xBB\xBF-- \r\n", "-- \r\n"},
      {"\xEF\xBB\xBF", ""},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/inc", c.file);
    std::string out;
    TextSink out_sink = TextSink::InMemory(&out);
    CopyIncludeFile(dir + "/inc", &out_sink);
    EXPECT_EQ(out, c.out) << c.file.size();
  }
}

TEST(FrameTest, WriteFrameCopiesAnIncludeOrExpandsATemplate) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/inc", "included$A");
  // These strings outlive the table, which holds pointers into them. The template at_inc shows
  // that kind alone decides: an "@" and a file's name are copied as text.
  const std::string inc = dir + "/inc", missing = dir + "/missing", at_inc = "@" + inc;
  using Kind = Frame::Kind;
  // Plain texts in the table: g++ for Windows takes strings made in one for
  // strings that may be uninitialized.
  const struct {
    Kind kind;
    const char* text;
    const char* out;
  } cases[] = {
      {Kind::kIncludeFile, inc.c_str(), "included$A"},
      {Kind::kIncludeFile, missing.c_str(), ""},
      {Kind::kIncludeFile, dir.c_str(), ""},
      {Kind::kIncludeFile, "", ""},
      {Kind::kTemplate, "", ""},
      {Kind::kTemplate, at_inc.c_str(), at_inc.c_str()},
      {Kind::kTemplate, "$A", "2026"},
  };
  for (const auto& c : cases) {
    Frame frame;
    frame.kind = c.kind;
    frame.text = c.text;
    std::string out;
    TextSink out_sink = TextSink::InMemory(&out);
    WriteFrame(frame, FivePastNine, &out_sink);
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(FrameTest, AnIncludeThatCantBeReadIsAFailureAndOneThatCantBeOpenedIsNot) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/inc", std::string(200000, 'z'));
  std::string out;
  TextSink out_sink = TextSink::InMemory(&out);
  // The 1 lets one read through: the first block is copied, and the second read fails.
  InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, 1);
  Causes causes = CopyIncludeFile(dir + "/inc", &out_sink);
  // Cleared ahead of the assertions, as an ASSERT that fails leaves the test at once.
  ClearFailures();
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].file, dir + "/inc");
  EXPECT_EQ(causes[0].what,
            "can't be read: " + SystemErrorText(ErrorOf(SystemFailure::kInputOutput)));
  EXPECT_TRUE(causes[0].failure);
  EXPECT_EQ(out, std::string(LineReader::kBlockSize, 'z'));

  // A missing file, a directory and an empty name each give one cause that is no failure.
  for (const std::string& name : {dir + "/missing", dir, std::string()}) {
    causes = CopyIncludeFile(name, &out_sink);
    ASSERT_EQ(causes.size(), 1u) << name;
    EXPECT_EQ(causes[0].file, name);
    EXPECT_FALSE(causes[0].failure) << name;
    EXPECT_NE(causes[0].what.find(", so the include copies nothing"), std::string::npos);
  }
  EXPECT_TRUE(CopyIncludeFile(dir + "/inc", &out_sink).empty());
}

std::string include_path;
void CutTheInclude() { std::filesystem::resize_file(include_path, 100); }

TEST(FrameTest, AnIncludeCutWhileItIsCopiedIsAFailure) {
  include_path = MakeTempDirectory() + "/inc";
  WriteFileBytes(include_path, std::string(200000, 'z'));
  std::string out;
  TextSink out_sink = TextSink::InMemory(&out);
  // The cut comes after the file was opened at 200000 bytes, so the reader expects that many and
  // finds only 100.
  InjectBefore(SystemCall::kRead, CutTheInclude);
  const Causes causes = CopyIncludeFile(include_path, &out_sink);
  ClearFailures();
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].what, "can't be read: it was cut short while it was read");
  EXPECT_TRUE(causes[0].failure);
}

}  // namespace
}  // namespace tevra
