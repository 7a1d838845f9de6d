#include "maxims/maxims_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "system/fault_injection.h"
#include "testing/files.h"

namespace tevra {
namespace {

// The lines CopyMaxim writes from reader, as bytes.
std::string CopiedMaxim(LineReader* reader) {
  std::string copied;
  TextSink sink = TextSink::InMemory(&copied);
  CopyMaxim(reader, &sink);
  return copied;
}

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
  LineReader reader = maxims.ReadFromMaxim(39999);
  EXPECT_EQ(CopiedMaxim(&reader), "39999\r\n");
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
      const char* const expected[] = {"first\r\n", "second\r\n", "third\r\n"};
      EXPECT_EQ(CopiedMaxim(&reader), expected[k - 1]) << "block " << block << ", maxim " << k;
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
    EXPECT_EQ(CopiedMaxim(&reader), c.lines) << testing::PrintToString(c.file) << " k=" << c.k;
  }
}

std::string RandomMaximsText(std::mt19937* random, std::size_t length) {
  static const char kAlphabet[] = "@@\r\r\r\n\nxxxxxxxxxxxxxxxxxxxx\x1A";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // sizeof counts the terminating NUL, which the minus one keeps out of the draw. Repeated
    // characters in the alphabet are drawn more often.
    char c = kAlphabet[(*random)() % (sizeof kAlphabet - 1)];
    if (c == kEndMark && (*random)() % 64 != 0) c = 'y';                   // end marks stay rare
    // The 300 bytes come on top of length, so the text can be longer than asked for.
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
      LineReader from_mark = maxims.ReadFromMaxim(k);
      ASSERT_EQ(CopiedMaxim(&from_mark), CopiedMaxim(&from_start))
          << "round " << round << " block " << block << " k " << k;
    }
  }
}

// The traps of a maxims file that give an empty signature, and what a mark
// of "UTF-8 with BOM" first changes: nothing, as its "@" starts a maxim.
TEST(MaximsFileTest, CountsPastAByteOrderMarkAndTellsOfTraps) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf16 = std::string("\xFF\xFE@\0\r\0\n\0a\0", 10);
  const struct {
    std::string file;
    std::int32_t count;
    std::string cause;
  } cases[] = {
      {bom + CrLfLines({"@", "a", "@", "b"}), 2, ""},
      {bom, 0, "holds no maxim: no line starts with \"@\""},
      {bom + bom + CrLfLines({"@", "a", "@"}), 1, ""},
      {CrLfLines({"no", "separator"}), 0, "holds no maxim: no line starts with \"@\""},
      {utf16, 0, "looks like UTF-16 text, which holds no maxim here: save it as ANSI or UTF-8"},
      {std::string("@\0\r\0\n\0", 6), 1,
       "looks like UTF-16 text, which holds no maxim here: save it as ANSI or UTF-8"},
      {std::string("\0@\0\r\0\n", 6), 0,
       "looks like UTF-16 text, which holds no maxim here: save it as ANSI or UTF-8"},
      // Code page 437 text may start with the bytes of a UTF-16 mark (a
      // non-breaking space and a square): its maxims tell it is no UTF-16.
      {"\xFF\xFE" + CrLfLines({"", "@", "a", "@", "b"}), 2, ""},
  };
  const std::string dir = MakeTempDirectory();
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/maxims", c.file + std::string(70000, ' '));
    for (std::size_t block : {std::size_t{1}, LineReader::kBlockSize, 2 * LineReader::kBlockSize}) {
      MaximsFile maxims(block);
      ASSERT_EQ(maxims.Open(dir + "/maxims"), OpenStatus::kOpened);
      const MaximsCount count = maxims.CountMaxims();
      EXPECT_EQ(count.MaximCount, c.count) << testing::PrintToString(c.file) << block;
      ASSERT_EQ(count.causes.size(), c.cause.empty() ? 0u : 1u) << testing::PrintToString(c.file);
      if (c.cause.empty()) continue;
      EXPECT_EQ(count.causes[0].file, dir + "/maxims");
      EXPECT_EQ(count.causes[0].what, c.cause);
      EXPECT_FALSE(count.causes[0].failure);
    }
  }
  WriteFileBytes(dir + "/maxims", bom + CrLfLines({"@", "first", "@", "second"}));
  MaximsFile maxims(1);
  ASSERT_EQ(maxims.Open(dir + "/maxims"), OpenStatus::kOpened);
  EXPECT_EQ(maxims.CountMaxims().MaximCount, 2);
  LineReader reader = maxims.ReadFromMaxim(1);
  EXPECT_EQ(CopiedMaxim(&reader), "first\r\n");
}

// Every read of the file may fail: the one into memory when it is small,
// the count's, its look at the start, and the one of the chosen maxim.
TEST(MaximsFileTest, AReadThatFailsIsAFailureWhereverItIs) {
  const std::string dir = MakeTempDirectory();
  std::string file;
  for (int i = 1; i <= 9000; ++i) file += "@\r\n" + std::to_string(i) + "\r\n";
  WriteFileBytes(dir + "/large", file);  // two blocks
  WriteFileBytes(dir + "/small", file.substr(0, 100));
  const std::string eio = "can't be read: " + SystemErrorText(ErrorOf(SystemFailure::kInputOutput));
  for (const auto& [name, skip] :
       {std::pair<const char*, int>{"small", 0}, {"large", 0}, {"large", 1}, {"large", 2}}) {
    MaximsFile maxims;
    InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput, skip);
    ASSERT_EQ(maxims.Open(dir + "/" + name), OpenStatus::kOpened);
    const MaximsCount count = maxims.CountMaxims();
    ClearFailures();
    ASSERT_EQ(count.causes.size(), 1u) << name << skip;
    EXPECT_EQ(count.causes[0].what, eio);
    EXPECT_TRUE(count.causes[0].failure);
  }
  MaximsFile maxims;
  ASSERT_EQ(maxims.Open(dir + "/large"), OpenStatus::kOpened);
  EXPECT_EQ(maxims.CountMaxims().MaximCount, 9000);
  InjectFailure(SystemCall::kRead, SystemFailure::kInputOutput);
  LineReader reader = maxims.ReadFromMaxim(8999);
  ClearFailures();
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_TRUE(reader.failure().has_value());
  EXPECT_EQ(reader.failure()->code, ErrorOf(SystemFailure::kInputOutput).code);
}

std::string cut_path;
std::uintmax_t cut_to = 0;
void CutTheFile() { std::filesystem::resize_file(cut_path, cut_to); }

// A file cut while it is read (written anew in place, say) holds less than
// was counted: the maxim chosen from the count may be gone, or cut short.
TEST(MaximsFileTest, AFileCutWhileItIsReadIsAFailure) {
  std::string file;
  for (int i = 1; i <= 9000; ++i) file += "@\r\n" + std::to_string(i) + "\r\n";
  cut_path = MakeTempDirectory() + "/maxims";
  const std::string cut = "can't be read: it was cut short while it was read";
  for (std::uintmax_t size : {std::uintmax_t{100}, std::uintmax_t{70000}}) {
    WriteFileBytes(cut_path, file);  // two blocks
    cut_to = size;
    MaximsFile counted;
    ASSERT_EQ(counted.Open(cut_path), OpenStatus::kOpened);
    InjectBefore(SystemCall::kRead, CutTheFile);
    const MaximsCount count = counted.CountMaxims();
    ClearFailures();
    ASSERT_EQ(count.causes.size(), 1u) << size;
    EXPECT_EQ(count.causes[0].what, cut);
    EXPECT_TRUE(count.causes[0].failure);
  }
  // Cut after the count: before the chosen maxim, and inside it.
  for (std::uintmax_t size : {std::uintmax_t{70000}, file.size() - 3}) {
    WriteFileBytes(cut_path, file);
    MaximsFile maxims;
    ASSERT_EQ(maxims.Open(cut_path), OpenStatus::kOpened);
    ASSERT_EQ(maxims.CountMaxims().MaximCount, 9000);
    std::filesystem::resize_file(cut_path, size);
    LineReader reader = maxims.ReadFromMaxim(9000);
    CopiedMaxim(&reader);
    const std::optional<Cause> failure = reader.ReadFailure(cut_path);
    ASSERT_TRUE(failure.has_value()) << size;
    EXPECT_EQ(failure->what, cut);
    EXPECT_TRUE(failure->failure);
  }
}

}  // namespace
}  // namespace tevra
