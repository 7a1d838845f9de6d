/*
 * Checks the slow reference reading against words and entries written out by hand, since the fast
 * readers are tested against it; Words folds the cut flag into the text, so one comparison covers
 * both.
 */
#include "history/reference_log_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevra {
namespace {

std::vector<std::string> Words(const std::string& log) {
  std::vector<std::string> words;
  for (const LogWord& word : ReferenceLogWords(log)) {
    words.push_back(word.text + (word.cut ? "<cut>" : ""));
  }
  return words;
}

TEST(ReferenceLogTest, SplitsWordsAtSpacesAndControls) {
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
    EXPECT_EQ(Words(c.text), c.words) << testing::PrintToString(c.text);
  }
  // The 256 fives are one more than a word keeps, so that word is cut and gives no entry; x is no
  // number.
  EXPECT_EQ(ReferenceLogEntries("3 x 4\r\n" + std::string(256, '5') + " $A"),
            (std::vector<MaximIndex>{3, 4, 10}));
}

}  // namespace
}  // namespace tevra
