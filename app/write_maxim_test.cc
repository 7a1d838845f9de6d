/*
 * Checks the exact bytes WriteMaxim gives the output and the console. The fixture writes a
 * two-maxim file, then opens and counts it, since WriteMaxim needs a counted file. Two in-memory
 * sinks collect the results, and a fixed clock keeps dates in frames predictable.
 */
#include "app/write_maxim.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

LocalTime Noon() { return {2026, 1, 2, 12, 0}; }

class WriteMaximTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeTempDirectory() + "/maxims";
    WriteFileBytes(path_, CrLfLines({"@", "first", "@", "second", "line", "@"}));
    ASSERT_EQ(maxims_.Open(path_), OpenStatus::kOpened);
    maxims_.CountMaxims();
  }

  void Write(MaximIndex k, const Frame& header, const Frame& footer) {
    WriteMaxim(k, &maxims_, header, footer, Noon, &out_sink_, &console_sink_);
  }

  MaximsFile maxims_;

  std::string path_;
  std::string out_, console_;
  // The sinks hold on to the strings' addresses, so the strings are declared first and destroyed
  // last.
  TextSink out_sink_ = TextSink::InMemory(&out_);
  TextSink console_sink_ = TextSink::InMemory(&console_);
};

TEST_F(WriteMaximTest, FramesTheMaxim) {
  // The footer's 2/1 is the day and month from Noon, not the maxim's index.
  Write(2, {Frame::Kind::kTemplate, "[$A]$W"}, {Frame::Kind::kTemplate, "<$G/$M>"});
  EXPECT_EQ(out_, "[2026]\r\nsecond\r\nline\r\n<2/1>");
  EXPECT_EQ(console_, "\r\nsecond\r\nline\r\n\r\n");
}

TEST_F(WriteMaximTest, HeaderWithoutLineEndRunsIntoTheMaxim) {
  Write(1, {Frame::Kind::kTemplate, "H:"}, {Frame::Kind::kIncludeFile, path_ + ".none"});
  EXPECT_EQ(out_, "H:first\r\n");
  EXPECT_EQ(console_, "\r\nfirst\r\n");
}

TEST_F(WriteMaximTest, AnIncludeFileGetsNoConsoleLine) {
  WriteFileBytes(path_ + ".inc", "-- \r\n");
  Write(1, {Frame::Kind::kIncludeFile, path_ + ".inc"}, {Frame::Kind::kTemplate, "$V"});
  EXPECT_EQ(out_, "-- \r\nfirst\r\nTevra v. 2.9");
  EXPECT_EQ(console_, "first\r\n\r\n");
}

TEST_F(WriteMaximTest, AnOutputThatIsTheConsoleGetsEachLineTwice) {
  WriteMaxim(2, &maxims_, {Frame::Kind::kTemplate, "h$W"}, {Frame::Kind::kTemplate, "f"}, Noon,
             &console_sink_, &console_sink_);
  // The header gives "h" and a line end, its console line the empty one; "f" is ended only by the
  // footer's console line.
  EXPECT_EQ(console_, "h\r\n\r\nsecond\r\nsecond\r\nline\r\nline\r\nf\r\n");
  EXPECT_EQ(out_, "");
}

TEST_F(WriteMaximTest, AnIncludeThatCantBeOpenedIsToldOnce) {
  const Frame missing{Frame::Kind::kIncludeFile, path_ + ".none"};
  // A missing include is no failure, so the maxim is still written.
  const Causes causes = WriteMaxim(1, &maxims_, missing, missing, Noon, &out_sink_, &console_sink_);
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].file, path_ + ".none");
  EXPECT_EQ(out_, "first\r\n");
}

TEST_F(WriteMaximTest, AFailedOutputStillShowsTheMaxim) {
  out_sink_.FailAfter(3);
  // The empty footer counts as a template, hence the console's last empty line.
  Write(2, {Frame::Kind::kTemplate, "head"}, {});
  EXPECT_TRUE(out_sink_.failed());
  EXPECT_EQ(out_, "hea");
  EXPECT_EQ(console_, "\r\nsecond\r\nline\r\n\r\n");
}

}  // namespace
}  // namespace tevra
