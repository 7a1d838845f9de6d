#include "text/text_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "testing/files.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

TEST(TextSinkTest, WritesLinesWithCrLf) {
  std::string memory;
  TextSink sink = TextSink::InMemory(&memory);
  sink.WriteLine("a");
  sink.Write("b");
  // An empty line adds just the line end, which finishes the "b" written before it.
  sink.WriteLine("");
  EXPECT_EQ(memory, "a\r\nb\r\n");
  EXPECT_TRUE(sink.Flush());

  TextSink discard;
  discard.WriteLine("gone");
  EXPECT_TRUE(discard.Flush());
}

TEST(TextSinkTest, FailsLikeAFullDiskAndStaysFailed) {
  std::string memory;
  TextSink sink = TextSink::InMemory(&memory);
  sink.FailAfter(5);
  sink.Write("abc");
  EXPECT_FALSE(sink.failed());
  // "abc" left room for 2 of the 5 bytes, so "de" is kept and the sink fails; the later "h" is
  // dropped although it is short.
  sink.Write("defg");
  EXPECT_TRUE(sink.failed());
  sink.Write("h");
  EXPECT_EQ(memory, "abcde");
  EXPECT_FALSE(sink.Flush());
}

TEST(TextSinkTest, ATeeWritesBothInTurnAndGoesOnPastOneThatFailed) {
  std::string first, second;
  TextSink a = TextSink::InMemory(&first);
  TextSink b = TextSink::InMemory(&second);
  TextSink tee = TextSink::Tee(&a, &b);
  tee.WriteLine("one");
  // The limit counts from this call, not from the sink's start: "one" and its line end are already
  // written, and 2 more bytes let "tw" through.
  a.FailAfter(2);
  tee.WriteLine("two");
  EXPECT_TRUE(a.failed());
  EXPECT_FALSE(b.failed());
  EXPECT_TRUE(tee.failed());
  EXPECT_FALSE(tee.Flush());
  EXPECT_EQ(first, "one\r\ntw");
  EXPECT_EQ(second, "one\r\ntwo\r\n");

  // One sink twice: each line written to it twice, one after the other,
  // as when the output is the console itself.
  std::string shown;
  TextSink console = TextSink::InMemory(&shown);
  TextSink both = TextSink::Tee(&console, &console);
  both.WriteLine("l");
  both.WriteLine("m");
  EXPECT_EQ(shown, "l\r\nl\r\nm\r\nm\r\n");
}

TEST(TextSinkTest, ReportsAStreamThatCannotBeWritten) {
  const std::string path = MakeTempDirectory() + "/read-only";
  WriteFileBytes(path, "");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  TextSink sink = TextSink::OnFile(file);
  sink.Write("x");
  // Checked only after the flush, so the test holds whether the stream refuses the write at once
  // or later.
  EXPECT_FALSE(sink.Flush());
  EXPECT_TRUE(sink.failed());
  std::fclose(file);
}

TEST(TextSinkTest, ReportsAFailingFinalFlush) {
  const std::string path = MakeTempDirectory() + "/out";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  TextSink sink = TextSink::OnFile(file);
  sink.Write("held in the stream's buffer");
  // The short text still sits in the stream's buffer, so the write counts as done and only the
  // flush can reveal the failure.
  EXPECT_FALSE(sink.failed());
  CloseUnderneath(file);
  EXPECT_FALSE(sink.Flush());
  std::fclose(file);
}

TEST(TextSinkTest, ShowsCodePage437LinesOnAUtf8TerminalInUtf8) {
  std::string shown;
  TextSink terminal = TextSink::InMemory(&shown);
  TextSink sink = TextSink::ShowingCodePage437AsUtf8(&terminal);
  sink.WriteLine("perch\x82 30\xF8");          // code page 437
  sink.WriteLine("perch\xC3\xA9 30\xC2\xB0");  // UTF-8 stays
  sink.WriteLine("caf\xC3\xA9 \x82");          // both in one line: not UTF-8
  sink.Write("\x82\r\n");                      // bytes pass as they are
  // A long line cut inside its last character is UTF-8 cut, shown without
  // what is left of that character (the terminal would show it as broken);
  // a shorter one that ends so is not UTF-8.
  const std::string utf8 = std::string(251, 'x') + "\xC3\xA9";
  sink.WriteLine(utf8 + "\xE2\x82");
  sink.WriteLine("x\xC3");
  EXPECT_EQ(shown,
            "perch\xC3\xA9 30\xC2\xB0\r\n"
            "perch\xC3\xA9 30\xC2\xB0\r\n"
            "caf\xE2\x94\x9C\xE2\x8C\x90 \xC3\xA9\r\n"
            "\x82\r\n" +
                utf8 + "\r\nx\xE2\x94\x9C\r\n");
  EXPECT_TRUE(sink.Flush());
  terminal.FailAfter(0);
  sink.WriteLine("x");
  EXPECT_TRUE(sink.failed());
}

// A wide-text console that takes at most wide_room units a call.
std::u16string wide_shown;
std::size_t wide_room = 0;
std::size_t WriteWideFake(std::u16string_view text) {
  const std::size_t taken = std::min(text.size(), wide_room);
  wide_shown.append(text.substr(0, taken));
  return taken;
}

TEST(TextSinkTest, ShowsUtf8LinesOnAWideConsoleThroughItsWideCall) {
  std::string bytes;
  TextSink console = TextSink::InMemory(&bytes);
  TextSink sink = TextSink::ShowingUtf8Wide(&console, WriteWideFake);
  wide_shown.clear();
  wide_room = 2;              // the console takes a line in several calls
  sink.WriteLine("N\xF8 1");  // code page 437: its bytes
  sink.WriteLine("plain");    // ASCII: its bytes
  sink.WriteLine("perch\xC3\xA9 \xE2\x82\xAC");
  // A long line cut inside its last character, without what is left of it.
  sink.WriteLine(std::string(252, 'x') + "\xC3\xA9\xC3");
  EXPECT_EQ(bytes, "N\xF8 1\r\nplain\r\n\r\n\r\n");
  EXPECT_EQ(wide_shown, u"perch\u00E9 \u20AC" + std::u16string(252, u'x') + u"\u00E9");

  // A console that stops taking it gets the line's bytes.
  wide_room = 0;
  sink.WriteLine("caf\xC3\xA9");
  EXPECT_EQ(bytes, "N\xF8 1\r\nplain\r\n\r\n\r\ncaf\xC3\xA9\r\n");
  EXPECT_TRUE(sink.Flush());
}

}  // namespace
}  // namespace tevra
