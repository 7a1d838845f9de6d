#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "system/fault_injection.h"
#include "system/processor.h"
#include "testing/files.h"

namespace tevra {
namespace {

constexpr std::size_t kBlock = LineReader::kBlockSize;

// Reads lines the way the program does: read, then test for the end.
std::vector<std::string> AllLines(LineReader* reader) {
  std::vector<std::string> lines;
  std::string line;
  do {
    reader->ReadLine(&line);
    lines.push_back(line);
  } while (!reader->AtEnd());
  return lines;
}

// A file in dir, read through a LineReader in blocks.
class FileText {
 public:
  FileText(const std::string& dir, const std::string& text, std::size_t block_size = kBlock,
           std::uint64_t limit = LineReader::kNoLimit) {
    const std::string path = dir + "/text";
    WriteFileBytes(path, text);
    file_ = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file_, nullptr) << path;
    reader_ = LineReader(file_, limit, block_size);
  }
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText() {
    if (file_ != nullptr) std::fclose(file_);
  }
  LineReader* reader() { return &reader_; }

 private:
  std::FILE* file_ = nullptr;
  LineReader reader_;
};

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
    LineReader reader(c.text);
    EXPECT_EQ(AllLines(&reader), c.lines) << testing::PrintToString(c.text);
  }
}

// Texts whose line ends, separators, end marks and cut lines fall at the
// edge of the reader's first block, where two blocks must agree.
std::vector<std::string> BoundaryTexts() {
  std::vector<std::string> texts;
  // What follows the lead starts 2 or 1 bytes before the block's end, at it,
  // or 1 byte after it.
  for (const std::size_t at : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1}) {
    const std::string fill(at, 'a');
    const std::string lines = "x\r\n" + std::string(at - 3, 'a');
    for (const std::string& lead : {fill, lines}) {
      texts.push_back(lead + "\r\nb\r\nc");                          // CR | LF
      texts.push_back(lead + "\r\n@\r\nd\r\n");                      // CR LF | "@"
      texts.push_back(lead + "\r@\r\ne");                            // CR | "@"
      texts.push_back(lead + "\n@\r\nf");                            // a lone LF, then "@"
      texts.push_back(lead + "\x1A@\r\ng");                          // an end mark at the edge
      texts.push_back(lead + "\r\n\x1A" + "h\r\n");                  // an end mark after a line end
      texts.push_back(lead + std::string(300, 'z') + "\r\n@\r\ni");  // a cut rest across
      texts.push_back(lead + " 12 345\r\n6");                        // words across the edge
    }
  }
  return texts;
}

TEST(LineReaderTest, BlocksOfAFileReadLikeOneText) {
  const std::string dir = MakeTempDirectory();
  for (const std::string& text : BoundaryTexts()) {
    const std::string label = std::to_string(text.size()) + " bytes";
    LineReader whole(text);
    EXPECT_EQ(AllLines(FileText(dir, text).reader()), AllLines(&whole)) << label;
    for (std::int64_t n : {1, 2, 100}) {
      LineReader from_memory(text);
      FileText from_file(dir, text);
      EXPECT_EQ(from_file.reader()->SkipPastLinesStartingWith('@', n),
                from_memory.SkipPastLinesStartingWith('@', n))
          << label << " n " << n;
      EXPECT_EQ(AllLines(from_file.reader()), AllLines(&from_memory)) << label << " n " << n;
    }
  }
}

// The line-by-line way of finding the next line that starts with "@".
bool SkipLineByLine(LineReader* reader) {
  std::string line;
  do {
    if (reader->AtEnd()) return false;
    reader->ReadLine(&line);
  } while (line.empty() || line[0] != '@');
  return true;
}

// Alternates skips and line reads on two readers, one skipping by scan and
// one line by line, and expects them to agree at every step.
void ExpectSkipsAgree(LineReader* scan, LineReader* lines, const std::string& label) {
  std::string scanned, read;
  for (int step = 0; step < 100000; ++step) {
    const bool found = scan->SkipPastLinesStartingWith('@', 1) == 1;
    ASSERT_EQ(found, SkipLineByLine(lines)) << label << " step " << step;
    scan->ReadLine(&scanned);
    lines->ReadLine(&read);
    ASSERT_EQ(scanned, read) << label << " step " << step;
    ASSERT_EQ(scan->AtEnd(), lines->AtEnd()) << label << " step " << step;
    if (!found && scan->AtEnd()) return;
  }
}

std::string RandomText(std::mt19937* random, std::size_t length) {
  static const char kAlphabet[] = "@@@\r\r\r\n\n\nxxxxxxxxxxxxxxxx  \x1A";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char c = kAlphabet[(*random)() % (sizeof kAlphabet - 1)];
    if (c == kEndMark && (*random)() % 8 != 0) c = 'y';  // end marks stay rare
    text += c;
  }
  return text;
}

TEST(LineReaderTest, SkippingByScanAgreesWithReadingLines) {
  const std::string dir = MakeTempDirectory();
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(&random, random() % 40);
    // The reference reads the whole text as one block; the scan reads the
    // file in blocks of a few bytes, so every boundary falls somewhere.
    LineReader lines(text);
    FileText scan(dir, text, 1 + random() % 7);
    ExpectSkipsAgree(scan.reader(), &lines, testing::PrintToString(text));
  }
  // Long texts, so that lines and separators straddle the real blocks,
  // counted with vectors where there are any and without.
  for (int round = 0; round < 20; ++round) {
    std::string text = RandomText(&random, 200000);
    text.erase(std::remove(text.begin(), text.end(), kEndMark), text.end());
    if (round % 2 == 1) text.replace(text.size() / 2, 1, 1, kEndMark);
    LineReader lines(text);
    FileText scan(dir, text);
    scan.reader()->UseAvx2(round % 4 < 2 && HasAvx2());
    ExpectSkipsAgree(scan.reader(), &lines, "round " + std::to_string(round));
  }
}

TEST(LineReaderTest, SkippingManyAgreesWithSkippingOneByOne) {
  const std::string dir = MakeTempDirectory();
  std::mt19937 random(7);
  for (int round = 0; round < 10; ++round) {
    std::string text = RandomText(&random, 150000 + random() % 100000);
    text.erase(std::remove(text.begin(), text.end(), kEndMark), text.end());
    const std::int64_t count = LineReader(text).SkipPastLinesStartingWith('@', INT64_MAX);
    for (std::int64_t n :
         {std::int64_t{0}, std::int64_t{1}, count / 3, count - 1, count, count + 1}) {
      FileText many(dir, text);
      LineReader one(text);
      EXPECT_EQ(many.reader()->SkipPastLinesStartingWith('@', n), std::min(n, count));
      for (std::int64_t i = 0; i < n; ++i) one.SkipPastLinesStartingWith('@', 1);
      std::string a, b;
      many.reader()->ReadLine(&a);
      one.ReadLine(&b);
      EXPECT_EQ(a, b) << "round " << round << " n " << n;
    }
  }
}

TEST(LineReaderTest, BlocksStopAtTheEndMarkAndTheLimit) {
  LineReader reader(
      "abc\r\n\x1A"
      "def");
  EXPECT_EQ(reader.ReadBlock(), "abc\r\n");
  EXPECT_EQ(reader.ReadBlock(), "");

  FileText limited(MakeTempDirectory(), "abcdef", kBlock, 3);
  EXPECT_EQ(limited.reader()->ReadBlock(), "abc");
  EXPECT_EQ(limited.reader()->ReadBlock(), "");
}

// A read that fails ends the text as its end does, and says so: what came
// before it is what the reader has.
TEST(LineReaderTest, AFailedReadEndsTheTextAndIsToldApart) {
  const std::string dir = MakeTempDirectory();
  FileText whole(dir, "abc\r\ndef\r\n", 4);
  EXPECT_EQ(AllLines(whole.reader()), (std::vector<std::string>{"abc", "def"}));
  EXPECT_FALSE(whole.reader()->failure().has_value());

  FileText failing(dir, "abc\r\ndef\r\n", 4);
  InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, 1);
  EXPECT_EQ(AllLines(failing.reader()), (std::vector<std::string>{"abc"}));
  ClearFailures();
  EXPECT_TRUE(failing.reader()->AtEnd());
  ASSERT_TRUE(failing.reader()->failure().has_value());
  EXPECT_EQ(failing.reader()->failure()->code, ErrorOf(SystemFailure::kInputOutput).code);
}

}  // namespace
}  // namespace tevra
