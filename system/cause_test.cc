#include "system/cause.h"

#include <gtest/gtest.h>

#include <string>

namespace tevra {
namespace {

// Codes the system has a text for (a missing file, a denied access on
// both systems' numbering) and one no system knows.
TEST(CauseTest, GivesTheSystemsTextOnOneLine) {
  for (const int code : {2, 5, 13, 123456}) {
    const std::string text = SystemErrorText(SystemError{code});
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
    EXPECT_NE(text.back(), '.') << code;
  }
}

TEST(CauseTest, AFailedCallIsAFailureWithTheSystemsText) {
  const Cause cause = FailedCall("a b", "can't be read", SystemError{2});
  EXPECT_EQ(cause.file, "a b");
  EXPECT_EQ(cause.what, "can't be read: " + SystemErrorText(SystemError{2}));
  EXPECT_TRUE(cause.failure);
  EXPECT_FALSE(tevra::HasFailure(Causes{{"x", "a trap"}}));
  EXPECT_TRUE(tevra::HasFailure(Causes{{"x", "a trap"}, cause}));
}

}  // namespace
}  // namespace tevra
