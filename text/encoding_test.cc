#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tevra {
namespace {

TEST(EncodingTest, TellsUtf8FromOtherBytes) {
  struct Case {
    std::string bytes;
    bool utf8;
    bool cut_short;
  };
  const Case cases[] = {
      {"", true, false},
      {"plain ASCII\x01\x7F", true, false},
      {"perch\xC3\xA9", true, false},                  // é
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true, false},  // € and an emoji
      {"\xF4\x8F\xBF\xBF", true, false},               // U+10FFFF, the last
      {"perch\x82", false, false},                     // code page 437's é
      {"30\xF8", false, false},                        // and its °
      {"caf\xE9!", false, false},                      // Latin-1's é
      {"\xC0\xAF", false, false},                      // an overlong "/"
      {"\xE0\x80\xAF", false, false},
      {"\xED\xA0\x80", false, false},      // a surrogate
      {"\xF4\x90\x80\x80", false, false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false, false},
      {"\xA9", false, false},      // a lone continuation
      {"perch\xC3", false, true},  // cut short at the end
      {"\xE2\x82", false, true},
      {"\xF0\x9F\x98", false, true},
      {"\xC3 ", false, false},  // cut short inside
      {"\x82 perch\xC3", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(IsUtf8CutShort(c.bytes), c.cut_short) << c.bytes;
  }
}

TEST(EncodingTest, ConvertsCodePage437ToUtf8) {
  EXPECT_EQ(Utf8FromCodePage437("perch\x82 30\xF8\t\x01"), "perch\xC3\xA9 30\xC2\xB0\t\x01");
  // The ends of the table, a box line and the Greek letters.
  EXPECT_EQ(Utf8FromCodePage437("\x80\xFF\xC4\xE0\xE1"),
            "\xC3\x87\xC2\xA0\xE2\x94\x80\xCE\xB1\xC3\x9F");
  // Every byte beyond ASCII is a character of its own, in UTF-8.
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) all.push_back(static_cast<char>(byte));
  const std::string utf8 = Utf8FromCodePage437(all);
  EXPECT_TRUE(IsUtf8(utf8));
  EXPECT_EQ(Utf16FromUtf8(utf8).size(), all.size());
}

TEST(EncodingTest, ConvertsUtf8ToUtf16) {
  EXPECT_EQ(Utf16FromUtf8("perch\xC3\xA9 \xE2\x82\xAC"), u"perch\u00E9 \u20AC");
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf16FromUtf8(""), u"");
  // What is not UTF-8 becomes a replacement character a byte.
  EXPECT_EQ(Utf16FromUtf8("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(Utf16FromUtf8("\x82x\xE2\x82"), u"\uFFFDx\uFFFD\uFFFD");
}

}  // namespace
}  // namespace tevra
