#include "history/short_numbers.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "history/log_format.h"
#include "history/reference_log_test_util.h"
#include "system/processor.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// Checks what ReadShortNumbers read of text, after line ends, against the
// word by word reading of the same bytes, and returns how many it read.
std::size_t CheckRead(const std::string& text) {
  const std::string after_line_ends = "\r\n\r\n\r\n\r\n" + text;
  UsedIndexList used;
  const auto [read, count] = ReadShortNumbers(std::string_view(after_line_ends).substr(8), &used);
  used.Finish();
  EXPECT_LE(read, text.size());
  if (read > 0) {
    EXPECT_LE(static_cast<unsigned char>(text[read - 1]), 32u);
  }
  std::set<MaximIndex> expected;
  std::int64_t words = 0;
  for (const LogWord& word : ReferenceLogWords(std::string_view(text).substr(0, read))) {
    const std::optional<MaximIndex> index = ParseLogEntry(word.text);
    EXPECT_TRUE(index.has_value()) << "read a word that is no short number: " << word.text;
    if (!index) continue;
    expected.insert(*index);
    ++words;
  }
  EXPECT_EQ(count, words);
  for (MaximIndex index = 0; index < 100000; ++index) {
    EXPECT_EQ(used.Holds(index), expected.count(index) == 1) << index;
  }
  return read;
}

TEST(ShortNumbersTest, ReadsPlainNumbersUpToWhatItCanNotRead) {
  if (!HasAvx2()) GTEST_SKIP() << "no vector instructions here";
  std::mt19937 random(72);
  std::string plain;
  while (plain.size() < 5000) {
    plain += std::to_string(random() % 100000).substr(0, 1 + random() % 5);
    plain += random() % 2 == 0 ? "\r\n" : std::string(1 + random() % 3, '\0');
  }
  const std::string eight_digits = "00012345\r\n";
  // It may leave unread the window in which fewer bytes are left, and the
  // one before with the 8 bytes it looks back on.
  constexpr std::size_t kMayLeave = 2 * kShortNumbersWindow + 8;
  const struct {
    std::string text;
    std::size_t least;  // the fewest bytes it must read
    std::size_t most;
  } cases[] = {
      {plain, plain.size() - kMayLeave, plain.size()},
      {"7" + plain, plain.size() - kMayLeave, plain.size()},  // starts with a word
      {plain.substr(0, kVectorsFrom - 1), 0, 0},              // too short to ask for vectors
      {"+5\r\n" + plain, 0, 0},                               // a sign in the first window
      {"123456789\r\n" + plain, 0, 0},                        // nine digits
      {std::string(5000, 'x'), 0, 0},
      {std::string(5000, '\n'), 5000 - kMayLeave, 5000},
      {plain.substr(0, 1000) + "\xB3\r\n" + plain, 1000 - 2 * kShortNumbersWindow, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const std::size_t read = CheckRead(c.text);
    EXPECT_GE(read, c.least);
    EXPECT_LE(read, c.most);
  }
  std::string eights;
  for (int i = 0; i < 500; ++i) eights += eight_digits;
  EXPECT_GT(CheckRead(eights), eights.size() - kMayLeave);
}

}  // namespace
}  // namespace tevra
