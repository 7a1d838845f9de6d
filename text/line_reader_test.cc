#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/test_support.h"

namespace tevra {
namespace {

// Reads lines the way the program does: read, then test for the end.
std::vector<std::string> AllLines(LineReader* reader) {
  std::vector<std::string> lines;
  std::string line;
  do {
    ReadLine(reader, &line);
    lines.push_back(line);
  } while (!AtEnd(reader));
  return lines;
}

std::vector<std::string> AllWords(LineReader* reader) {
  std::vector<std::string> words;
  std::string scratch;
  bool cut = false;
  for (std::string_view word = ReadWord(reader, &scratch, &cut); !word.empty();
       word = ReadWord(reader, &scratch, &cut)) {
    words.push_back(std::string(word) + (cut ? "<cut>" : ""));
  }
  return words;
}

TEST(LineReaderTest, FollowsTheDosLineRules) {
  const std::string x255(255, 'x');
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},  // last line without CR LF
      {"a\rb\r", {"a", "b"}},  // CR alone ends a line too
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\nb\r\n", {"a\nb"}},  // a lone LF is an ordinary character
      {"a\n\nb", {"a\n\nb"}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r\r", {"", "", ""}},
      {"ab\x1A"
       "cd\r\n",
       {"ab"}},  // character 26 ends the file mid-line
      {"a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"\x1A"
       "a\r\n",
       {""}},
      {"a\r\x1A\nb", {"a"}},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}},
      {x255 + "yz\r\nnext", {x255, "next"}},  // cut to 255, the rest skipped
      {x255 + "\r\n", {x255}},
  };
  for (const auto& c : cases) {
    LineReader reader;
    OpenLineReaderOnText(c.text, &reader);
    EXPECT_EQ(AllLines(&reader), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(LineReaderTest, ReadsFilesAcrossBlockBoundaries) {
  const std::string dir = MakeTempDirectory();
  const std::size_t block = std::size_t{64} * 1024;
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      // CR at the last byte of a block, its LF at the first of the next.
      {std::string(block - 3, 'a') + "\r\n" + "b\r\n" + "c", {std::string(255, 'a'), "b", "c"}},
      {std::string(block - 1, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
      {"x\r\n" + std::string(block - 4, 'a') + "\r\n", {"x", std::string(255, 'a')}},
      // A line of 100,000 characters, and an end mark in the second block.
      {std::string(100000, 'q') + "\r\nr\r\n" + "s\x1At\r\n", {std::string(255, 'q'), "r", "s"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/text", c.text);
    LineReader reader;
    ASSERT_EQ(OpenLineReader(dir + "/text", &reader), OpenStatus::kOpened);
    EXPECT_EQ(AllLines(&reader), c.lines) << c.text.size();
  }
}

// The line-by-line way of finding the next line that starts with "@".
bool SkipLineByLine(LineReader* reader) {
  std::string line;
  do {
    if (AtEnd(reader)) return false;
    ReadLine(reader, &line);
  } while (line.empty() || line[0] != '@');
  return true;
}

// Alternates skips and line reads on two readers of text, one skipping by
// scan and one line by line, and expects them to agree at every step.
void ExpectSkipsAgree(LineReader* scan, LineReader* lines, const std::string& label) {
  std::string scanned, read;
  for (int step = 0; step < 100000; ++step) {
    const bool found = SkipPastLinesStartingWith(scan, '@', 1) == 1;
    ASSERT_EQ(found, SkipLineByLine(lines)) << label << " step " << step;
    ReadLine(scan, &scanned);
    ReadLine(lines, &read);
    ASSERT_EQ(scanned, read) << label << " step " << step;
    ASSERT_EQ(AtEnd(scan), AtEnd(lines)) << label << " step " << step;
    if (!found && AtEnd(scan)) return;
  }
}

std::string RandomText(std::mt19937* random, std::size_t length) {
  static const char kAlphabet[] = "@@@\r\r\r\n\n\nxxxxxxxxxxxxxxxx\x1A";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char c = kAlphabet[(*random)() % (sizeof kAlphabet - 1)];
    if (c == kEndMark && (*random)() % 8 != 0) c = 'y';  // end marks stay rare
    text += c;
  }
  return text;
}

TEST(LineReaderTest, SkippingByScanAgreesWithReadingLines) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(&random, random() % 40);
    LineReader scan, lines;
    OpenLineReaderOnText(text, &scan);
    OpenLineReaderOnText(text, &lines);
    ExpectSkipsAgree(&scan, &lines, testing::PrintToString(text));
  }
  const std::string dir = MakeTempDirectory();
  for (int round = 0; round < 20; ++round) {
    // Long texts, so that lines and separators straddle the reader's blocks.
    std::string text = RandomText(&random, 200000);
    text.erase(std::remove(text.begin(), text.end(), kEndMark), text.end());
    if (round % 2 == 1) text.replace(text.size() / 2, 1, 1, kEndMark);
    WriteFileBytes(dir + "/text", text);
    LineReader scan, lines;
    ASSERT_EQ(OpenLineReader(dir + "/text", &scan), OpenStatus::kOpened);
    ASSERT_EQ(OpenLineReader(dir + "/text", &lines), OpenStatus::kOpened);
    ExpectSkipsAgree(&scan, &lines, "round " + std::to_string(round));
  }
}

TEST(LineReaderTest, SkippingManyAgreesWithSkippingOneByOne) {
  std::mt19937 random(7);
  const std::string dir = MakeTempDirectory();
  for (int round = 0; round < 10; ++round) {
    std::string text = RandomText(&random, 150000 + random() % 100000);
    text.erase(std::remove(text.begin(), text.end(), kEndMark), text.end());
    WriteFileBytes(dir + "/text", text);
    LineReader total;
    ASSERT_EQ(OpenLineReader(dir + "/text", &total), OpenStatus::kOpened);
    const std::int64_t count = SkipPastLinesStartingWith(&total, '@', INT64_MAX);
    for (std::int64_t n :
         {std::int64_t{0}, std::int64_t{1}, count / 3, count - 1, count, count + 1}) {
      LineReader many, one;
      OpenLineReader(dir + "/text", &many);
      OpenLineReader(dir + "/text", &one);
      EXPECT_EQ(SkipPastLinesStartingWith(&many, '@', n), std::min(n, count));
      for (std::int64_t i = 0; i < n; ++i) SkipPastLinesStartingWith(&one, '@', 1);
      std::string a, b;
      ReadLine(&many, &a);
      ReadLine(&one, &b);
      EXPECT_EQ(a, b) << "round " << round << " n " << n;
    }
  }
}

TEST(LineReaderTest, TellsMissingFromUnreadable) {
  const std::string dir = MakeTempDirectory();
  LineReader reader;
  EXPECT_EQ(OpenLineReader("", &reader), OpenStatus::kMissing);
  EXPECT_EQ(OpenLineReader(dir + "/none", &reader), OpenStatus::kMissing);
  EXPECT_EQ(OpenLineReader(dir, &reader), OpenStatus::kUnreadable);
  EXPECT_TRUE(AtEnd(&reader));
  WriteFileBytes(dir + "/text", "a\r\n");
  EXPECT_EQ(OpenLineReader(dir + "/text", &reader), OpenStatus::kOpened);
  EXPECT_FALSE(AtEnd(&reader));
  // A NUL would end the name early and open dir/text.
  EXPECT_EQ(OpenLineReader(dir + "/text" + std::string("\0.bak", 5), &reader),
            OpenStatus::kMissing);
}

TEST(LineReaderTest, SplitsWordsAtSpacesAndControls) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \r\n\t ", {}},
      {"1\r\n2\r\n", {"1", "2"}},
      {"1 2\t3\n4\r5", {"1", "2", "3", "4", "5"}},
      {"\r\n\r\n  7  \r\n", {"7"}},
      {"\xE8\xFF z", {"\xE8\xFF", "z"}},  // bytes above 127 are word characters
      {"1\x1A 2", {"1"}},
      {std::string(300, '9') + " 1", {std::string(255, '9') + "<cut>", "1"}},
  };
  for (const auto& c : cases) {
    LineReader reader;
    OpenLineReaderOnText(c.text, &reader);
    EXPECT_EQ(AllWords(&reader), c.words) << testing::PrintToString(c.text);
  }
}

TEST(LineReaderTest, BlocksStopAtTheEndMark) {
  LineReader reader;
  OpenLineReaderOnText(
      "abc\r\n\x1A"
      "def",
      &reader);
  EXPECT_EQ(ReadBlock(&reader), "abc\r\n");
  EXPECT_EQ(ReadBlock(&reader), "");
}

TEST(LineReaderTest, AsIsReadsOnlyWhatTheFileHeldWhenOpened) {
  const std::string dir = MakeTempDirectory();
  const std::string path = dir + "/grows";
  WriteFileBytes(path, "abc");
  LineReader reader;
  ASSERT_EQ(OpenLineReaderAsIs(path, &reader), OpenStatus::kOpened);
  WriteFileBytes(path, "abcdef");
  EXPECT_EQ(ReadBlock(&reader), "abc");
  EXPECT_EQ(ReadBlock(&reader), "");
}

}  // namespace
}  // namespace tevra
