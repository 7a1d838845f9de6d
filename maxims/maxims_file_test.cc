#include "maxims/maxims_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

LocalTime Noon() { return {2026, 1, 2, 12, 0}; }

TEST(MaximsFileTest, CountsSeparatorLines) {
  const struct {
    std::string file;
    std::int32_t count;
  } cases[] = {
      {"", 0},
      {CrLfLines({"no", "separators"}), 0},
      {CrLfLines({"intro", "@", "a", "@ with text", "b", "@"}), 3},
      {"@", 1},
      {CrLfLines({" @", "x@", ""}), 0},
      {"@\n@\r\n", 1},  // a lone LF does not start a line
      {CrLfLines({"@", "a"}) + "\x1A" + CrLfLines({"@", "b"}), 1},
      {std::string(300, 'x') + "\r\n@\r\n", 1},
  };
  const std::string dir = MakeTempDirectory();
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/maxims", c.file);
    EXPECT_EQ(CountMaxims(dir + "/maxims"), c.count) << testing::PrintToString(c.file);
  }
  for (const std::string& name : {std::string(), dir + "/none", dir}) {
    EXPECT_EQ(CountMaxims(name), std::nullopt) << name;
  }
}

TEST(MaximsFileTest, CountsAndFindsMaximsBeyond16Bits) {
  std::string file;
  for (int i = 1; i <= 40000; ++i) file += "@\r\n" + std::to_string(i) + "\r\n";
  const std::string path = MakeTempDirectory() + "/maxims";
  WriteFileBytes(path, file);
  EXPECT_EQ(CountMaxims(path), 40000);
  std::string console;
  TextSink console_sink = TextSink::InMemory(&console);
  TextSink discard;
  WriteMaxim(39999, path, {}, {}, Noon, &discard, &console_sink);
  EXPECT_EQ(console, "\r\n39999\r\n\r\n");
}

TEST(MaximsFileTest, SkipsToAMaximAndCopiesItsLines) {
  const std::string file = CrLfLines({"intro", "@1", "one", "", "uno", "@2", "two", "@3"});
  const struct {
    std::string file;
    std::int32_t k;
    std::string lines;
  } cases[] = {
      {file, 1, CrLfLines({"one", "", "uno"})},
      {file, 2, CrLfLines({"two"})},
      {file, 3, ""},  // a separator as the last line makes an empty maxim
      {file, 4, ""},
      {file, 2000000000, ""},
      {CrLfLines({"@", "a", "b"}), 1, CrLfLines({"a", "b"})},
      {"@\r\na\r\nlast", 1, CrLfLines({"a", "last"})},  // the last line is kept
      {"@\r\nonly", 1, CrLfLines({"only"})},
      {"@\r\na\r\n\r\n", 1, CrLfLines({"a"})},  // but not an empty last line
      {"@\r\na\r\n\r\n\r\n", 1, CrLfLines({"a", ""})},
      {"@\r\n" + std::string(256, 'x'), 1, CrLfLines({std::string(255, 'x')})},
      {"no separator\r\nat all", 1, ""},
  };
  for (const auto& c : cases) {
    LineReader reader(c.file);
    SkipToMaxim(&reader, c.k);
    std::string console;
    std::string out;
    TextSink console_sink = TextSink::InMemory(&console);
    TextSink out_sink = TextSink::InMemory(&out);
    CopyMaxim(&reader, &console_sink, &out_sink);
    EXPECT_EQ(console, c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
    EXPECT_EQ(out, c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
  }
}

class WriteMaximTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeTempDirectory() + "/maxims";
    WriteFileBytes(path_, CrLfLines({"@", "first", "@", "second", "line", "@"}));
  }

  void Write(MaximIndex k, const Frame& header, const Frame& footer) {
    WriteMaxim(k, path_, header, footer, Noon, &out_sink_, &console_sink_);
  }

  std::string path_;
  std::string out_, console_;
  TextSink out_sink_ = TextSink::InMemory(&out_);
  TextSink console_sink_ = TextSink::InMemory(&console_);
};

TEST_F(WriteMaximTest, FramesTheMaxim) {
  Write(2, {Frame::Kind::kTemplate, "[$A]$W"}, {Frame::Kind::kTemplate, "<$G/$M>"});
  EXPECT_EQ(out_, "[2026]\r\nsecond\r\nline\r\n<2/1>");
  EXPECT_EQ(console_, "\r\nsecond\r\nline\r\n\r\n");
}

TEST_F(WriteMaximTest, HeaderWithoutLineEndRunsIntoTheMaxim) {
  Write(1, {Frame::Kind::kTemplate, "H:"}, {Frame::Kind::kIncludeFile, path_ + ".none"});
  EXPECT_EQ(out_, "H:first\r\n");
  EXPECT_EQ(console_, "\r\nfirst\r\n");
}

TEST_F(WriteMaximTest, AFailedOutputStillShowsTheMaxim) {
  out_sink_.FailAfter(3);
  Write(2, {Frame::Kind::kTemplate, "head"}, {});
  EXPECT_TRUE(out_sink_.failed());
  EXPECT_EQ(out_, "hea");
  EXPECT_EQ(console_, "\r\nsecond\r\nline\r\n\r\n");
}

}  // namespace
}  // namespace tevra
