/*
 * Checks sinks in memory, on streams and as tees: the exact bytes they leave, and when failure
 * shows. Failures come from FailAfter's limit, from a stream opened for reading, and from a stream
 * disturbed while it still holds text.
 */
#include "text/text_sink.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tevra
