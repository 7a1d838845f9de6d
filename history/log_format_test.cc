#include "history/log_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "text/line_reader.h"

namespace tevra {
namespace {

TEST(LogFormatTest, ParsesEntries) {
  const struct {
    std::string entry;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-3", -3},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"$7FFFFFFF", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"+-1", std::nullopt},
      {"-$1F", std::nullopt},
      {"$1G", std::nullopt},
      {"12a", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"\xB3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLogEntry(c.entry), c.value) << c.entry;
  }
}

// Scans log as the blocks [0, cut) and [cut, end), up to its end mark as
// the log's reader gives it, and returns the number of entries read.
std::int32_t ScanInTwo(std::string_view log, std::size_t cut, UsedIndexList* list) {
  const std::string_view text = log.substr(0, log.find(kEndMark));
  EntryScanner scanner(list);
  scanner.Scan(text.substr(0, std::min(cut, text.size())));
  scanner.Scan(text.substr(std::min(cut, text.size())));
  return scanner.Finish();
}

TEST(LogFormatTest, ReadsEveryValidEntryHoweverTheBlocksFall) {
  const struct {
    std::string log;
    std::int32_t count;
    std::vector<std::int32_t> held;
  } cases[] = {
      {"", 0, {}},
      {"1\r\n2\r\n3\r\n", 3, {1, 2, 3}},
      {"\r\n\r\n4\r\n\r\n", 1, {4}},
      {"1 2\t3\r\n4", 4, {1, 2, 3, 4}},  // several per line, last without CR LF
      {"5\n6\n", 2, {5, 6}},             // LF-only line ends
      {"+5 $1F $1f -3", 4, {5, 31, -3}},
      {"7 seven 8 9999999999 $FFFFFFFF 9", 3, {7, 8, 9}},  // not numbers: skipped
      {"1\r\n1\r\n1\r\n", 3, {1}},                         // duplicates all count
      {"1\r\n\x1A"
       "2\r\n",
       1,
       {1}},
      {std::string("3\0"
                   "4",
                   3),
       2,
       {3, 4}},
  };
  for (const auto& c : cases) {
    // The log as one block, and cut in two at every place.
    for (std::size_t cut = 0; cut <= c.log.size(); ++cut) {
      const std::string label = testing::PrintToString(c.log) + " cut at " + std::to_string(cut);
      UsedIndexList list;
      EXPECT_EQ(ScanInTwo(c.log, cut, &list), c.count) << label;
      for (std::int32_t index : c.held) {
        EXPECT_TRUE(list.Holds(index)) << label << " " << index;
      }
      EXPECT_FALSE(list.Holds(2000)) << label;
    }
  }
}

TEST(LogFormatTest, AppendsAtTheEndOrAtAnEndMarkNearIt) {
  const std::string x200(200, 'x');
  const struct {
    std::string log;
    std::uint64_t offset;
    bool line_end_first;
  } cases[] = {
      {"", 0, false},
      {"1\r\n", 3, false},
      {"1\r\n2", 4, true},
      {"1\r\n2 ", 5, false},
      {"1\r\n!", 4, true},  // the first character above the space
      {"1\r\n\x1F", 4, false},
      {"1\r\n\x1A", 3, false},
      {"1\r\n2\x1A", 4, true},
      {"1\r\n\x1A\x1A junk", 3, false},
      {"\x1A", 0, false},
      {x200 + "\r\n\x1A" + "junk", 202, false},
      {"\x1A" + x200 + "\r\n", 203, false},  // an end mark further back stays
      {std::string(200 - kEndMarkWindow, 'y') + "\x1A" + std::string(kEndMarkWindow - 1, 'z'),
       200 - kEndMarkWindow, true},  // the 128th byte from the end
      {std::string(199 - kEndMarkWindow, 'y') + "\x1A" + std::string(kEndMarkWindow, 'z'), 200,
       true},  // the one before
  };
  for (const auto& c : cases) {
    const std::size_t keep = std::min(c.log.size(), kAppendTail);
    AppendPlan plan = PlanAppend(std::string_view(c.log).substr(c.log.size() - keep), c.log.size());
    EXPECT_EQ(plan.offset, c.offset) << testing::PrintToString(c.log);
    EXPECT_EQ(plan.line_end_first, c.line_end_first) << testing::PrintToString(c.log);
  }
}

TEST(LogFormatTest, AnEntryIsItsDigitsOnALineOfItsOwn) {
  EXPECT_EQ(LogEntryText(42, false), "42\r\n");
  EXPECT_EQ(LogEntryText(-7, true), "\r\n-7\r\n");
}

}  // namespace
}  // namespace tevra
