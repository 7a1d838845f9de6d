#include "maxims/maxims_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/files.h"

namespace tevra {
namespace {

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
    for (std::size_t block : {std::size_t{3}, LineReader::kBlockSize}) {
      MaximsFile maxims(block);
      ASSERT_EQ(maxims.Open(dir + "/maxims"), OpenStatus::kOpened);
      EXPECT_EQ(maxims.CountMaxims().MaximCount, c.count) << testing::PrintToString(c.file);
    }
  }
  const struct {
    std::string name;
    OpenStatus status;
  } unopened[] = {{"", OpenStatus::kMissing},
                  {dir + "/none", OpenStatus::kMissing},
                  {dir, OpenStatus::kUnreadable}};
  for (const auto& c : unopened) {
    MaximsFile maxims;
    EXPECT_EQ(maxims.Open(c.name), c.status) << c.name;
  }
}

TEST(MaximsFileTest, CountsAndFindsMaximsBeyond16Bits) {
  std::string file;
  for (int i = 1; i <= 40000; ++i) file += "@\r\n" + std::to_string(i) + "\r\n";
  const std::string path = MakeTempDirectory() + "/maxims";
  WriteFileBytes(path, file);
  MaximsFile maxims;
  ASSERT_EQ(maxims.Open(path), OpenStatus::kOpened);
  EXPECT_EQ(maxims.CountMaxims().MaximCount, 40000);
  std::string out;
  TextSink out_sink = TextSink::InMemory(&out);
  LineReader reader = maxims.ReadFromMaxim(39999);
  CopyMaxim(&reader, &out_sink);
  EXPECT_EQ(out, "39999\r\n");
}

TEST(MaximsFileTest, ReadsTheSameEitherSideOfTheWholeFileSwitch) {
  // A file of one block is read into memory, a larger one block by block.
  const std::string maxims = CrLfLines({"@", "first", "@", "second", "@", "third", ""});
  const std::string path = MakeTempDirectory() + "/maxims";
  WriteFileBytes(path, maxims);
  for (std::size_t block : {maxims.size() - 1, maxims.size(), maxims.size() + 1}) {
    MaximsFile file(block);
    ASSERT_EQ(file.Open(path), OpenStatus::kOpened);
    EXPECT_EQ(file.CountMaxims().MaximCount, 3) << block;
    for (MaximIndex k : {3, 1, 2}) {
      LineReader reader = file.ReadFromMaxim(k);
      std::string shown;
      TextSink out = TextSink::InMemory(&shown);
      CopyMaxim(&reader, &out);
      const char* const expected[] = {"first\r\n", "second\r\n", "third\r\n"};
      EXPECT_EQ(shown, expected[k - 1]) << "block " << block << ", maxim " << k;
    }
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
    LineReader reader(c.file);
    reader.SkipPastLinesStartingWith('@', c.k);
    std::string out;
    TextSink out_sink = TextSink::InMemory(&out);
    CopyMaxim(&reader, &out_sink);
    EXPECT_EQ(out, c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
  }
}

std::string RandomMaximsText(std::mt19937* random, std::size_t length) {
  static const char kAlphabet[] = "@@\r\r\r\n\nxxxxxxxxxxxxxxxxxxxx\x1A";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char c = kAlphabet[(*random)() % (sizeof kAlphabet - 1)];
    if (c == kEndMark && (*random)() % 64 != 0) c = 'y';                   // end marks stay rare
    if (c == 'x' && (*random)() % 50 == 0) text += std::string(300, 'z');  // a long line
    text += c;
  }
  return text;
}

// The copy of every maxim, read on from the marks of the count, is what
// reading the file from its start gives: whatever falls at the blocks' and
// the marks' edges, and however often the marks were thinned.
TEST(MaximsFileTest, ReadingOnFromAMarkIsReadingFromTheStart) {
  std::mt19937 random(2026);
  const std::string dir = MakeTempDirectory();
  for (int round = 0; round < 60; ++round) {
    const std::string text = RandomMaximsText(&random, 200 + random() % 6000);
    WriteFileBytes(dir + "/maxims", text);
    const std::size_t block = 1 + random() % 97;
    MaximsFile maxims(block, 2 + random() % 6);
    ASSERT_EQ(maxims.Open(dir + "/maxims"), OpenStatus::kOpened);
    const std::int32_t count = maxims.CountMaxims().MaximCount;
    LineReader whole(text);
    ASSERT_EQ(count, whole.SkipPastLinesStartingWith('@', INT32_MAX));
    for (MaximIndex k = 1; k <= count + 1; ++k) {
      LineReader from_start(text);
      from_start.SkipPastLinesStartingWith('@', k);
      std::string expected, copied;
      TextSink expected_sink = TextSink::InMemory(&expected);
      TextSink copied_sink = TextSink::InMemory(&copied);
      CopyMaxim(&from_start, &expected_sink);
      LineReader from_mark = maxims.ReadFromMaxim(k);
      CopyMaxim(&from_mark, &copied_sink);
      ASSERT_EQ(copied, expected) << "round " << round << " block " << block << " k " << k;
    }
  }
}

}  // namespace
}  // namespace tevra
