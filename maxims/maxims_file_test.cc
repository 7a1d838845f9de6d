#include "maxims/maxims_file.h"

#include <gtest/gtest.h>

#include <string>

#include "text/test_support.h"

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
    Settings settings;
    settings.MaximsFile = dir + "/maxims";
    std::string console;
    TextSink sink{nullptr, &console};
    std::int32_t count = -1;
    EXPECT_TRUE(CountMaxims(settings, &sink, &count));
    EXPECT_EQ(count, c.count) << testing::PrintToString(c.file);
    EXPECT_EQ(console, "");
  }
}

TEST(MaximsFileTest, CountsAndFindsMaximsBeyond16Bits) {
  std::string file;
  for (int i = 1; i <= 40000; ++i) file += "@\r\n" + std::to_string(i) + "\r\n";
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/maxims", file);
  Settings settings;
  settings.MaximsFile = dir + "/maxims";
  settings.OutputFile = "0";
  TextSink discard;
  std::int32_t count = 0;
  ASSERT_TRUE(CountMaxims(settings, &discard, &count));
  EXPECT_EQ(count, 40000);
  std::string console;
  TextSink console_sink{nullptr, &console};
  EXPECT_EQ(WriteMaxim(39999, settings, Noon, &console_sink), WriteStatus::kWritten);
  EXPECT_EQ(console, "\r\n39999\r\n\r\n");
}

TEST(MaximsFileTest, CountMaximsReportsAFileThatCannotBeOpened) {
  const std::string dir = MakeTempDirectory();
  for (const std::string& name : {std::string(), dir + "/none", dir}) {
    Settings settings;
    settings.MaximsFile = name;
    std::string console;
    TextSink sink{nullptr, &console};
    std::int32_t count = -1;
    EXPECT_FALSE(CountMaxims(settings, &sink, &count));
    EXPECT_EQ(console, "\aAttenzione!!! Il file delle massime " + name + " non esiste!\r\n");
  }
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
    LineReader reader;
    OpenLineReaderOnText(c.file, &reader);
    SkipToMaxim(&reader, c.k);
    std::string console;
    std::string out;
    TextSink console_sink{nullptr, &console};
    TextSink out_sink{nullptr, &out};
    CopyMaxim(&reader, &console_sink, &out_sink);
    EXPECT_EQ(console, c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
    EXPECT_EQ(out, c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
  }
}

class WriteMaximTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDirectory();
    WriteFileBytes(dir_ + "/maxims", CrLfLines({"@", "first", "@", "second", "line", "@"}));
    settings_.MaximsFile = dir_ + "/maxims";
    settings_.OutputFile = dir_ + "/out";
    console_sink_.memory = &console_;
  }

  std::string dir_;
  Settings settings_;
  std::string console_;
  TextSink console_sink_;
};

TEST_F(WriteMaximTest, FramesTheMaximInTheOutputFile) {
  settings_.Header = "[$A]$W";
  settings_.Footer = "<$G/$M>";
  EXPECT_EQ(WriteMaxim(2, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  EXPECT_EQ(ReadFileBytes(dir_ + "/out"), "[2026]\r\nsecond\r\nline\r\n<2/1>");
  EXPECT_EQ(console_, "\r\nsecond\r\nline\r\n\r\n");
}

TEST_F(WriteMaximTest, HeaderWithoutLineEndRunsIntoTheMaxim) {
  settings_.Header = "H:";
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  EXPECT_EQ(ReadFileBytes(dir_ + "/out"), "H:first\r\n");
}

TEST_F(WriteMaximTest, ReplacesAnOldOutputFile) {
  WriteFileBytes(dir_ + "/out", std::string(1000, 'o'));
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  EXPECT_EQ(ReadFileBytes(dir_ + "/out"), "first\r\n");
}

TEST_F(WriteMaximTest, ZeroOutputFileWritesOnlyTheConsole) {
  settings_.OutputFile = "0ignored";
  settings_.Header = "$V";
  settings_.Footer = "@" + dir_ + "/maxims";
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  EXPECT_EQ(console_, "\r\nfirst\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ + "/0ignored"), "<missing>");
}

TEST_F(WriteMaximTest, EmptyOutputFileIsTheConsoleInProgramOrder) {
  settings_.OutputFile = "";
  settings_.Header = "H$W";
  settings_.Footer = "F";
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  EXPECT_EQ(console_, "H\r\n\r\nfirst\r\nfirst\r\nF\r\n");
}

TEST_F(WriteMaximTest, ReportsAnOutputFileThatCannotBeCreated) {
  for (const std::string& name : {dir_ + "/no/such/dir/out", dir_}) {
    console_.clear();
    settings_.OutputFile = name;
    EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kCannotCreate);
    EXPECT_EQ(console_, "\aAttenzione!! Non riesco a creare" + name + "\r\n");
  }
}

TEST_F(WriteMaximTest, IncludeThatIsTheOutputFileDoesNotFeedOnItself) {
  settings_.Header = "@" + dir_ + "/out";
  settings_.Footer = "@" + dir_ + "/out";
  WriteFileBytes(dir_ + "/out", "old content\r\n");
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWritten);
  // The header finds the file just emptied; the footer copies what was
  // written before it, once.
  EXPECT_EQ(ReadFileBytes(dir_ + "/out"), "first\r\nfirst\r\n");
}

#if !defined(_WIN32)
TEST_F(WriteMaximTest, ReportsAFailedWrite) {
  settings_.OutputFile = "/dev/full";
  EXPECT_EQ(WriteMaxim(1, settings_, Noon, &console_sink_), WriteStatus::kWriteFailed);
  EXPECT_EQ(console_, "\r\nfirst\r\n\r\n\aAttenzione!! Errore di scrittura su /dev/full\r\n");
}
#endif

}  // namespace
}  // namespace tevra
