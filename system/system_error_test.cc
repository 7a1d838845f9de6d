#include "system/system_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "system/fault_injection.h"

namespace tevra {
namespace {

// Each failure a test can inject is, as the system's own code, the kind the
// portable code decides by; where a system has one code for two failures
// (Windows: no EPERM apart from permission, no ENOLCK), either kind will do.
TEST(SystemErrorTest, EachSystemCodeIsItsKind) {
  const struct {
    SystemFailure failure;
    std::set<ErrorKind> kinds;
  } cases[] = {
      {SystemFailure::kDenied, {ErrorKind::kDenied}},
      {SystemFailure::kNotPermitted, {ErrorKind::kNotPermitted, ErrorKind::kDenied}},
      {SystemFailure::kBusy, {ErrorKind::kBusy}},
      {SystemFailure::kCrossDevice, {ErrorKind::kCrossDevice}},
      {SystemFailure::kNoRoom, {ErrorKind::kNoSpace}},
      {SystemFailure::kTaken, {ErrorKind::kExists}},
      {SystemFailure::kUnsupported, {ErrorKind::kNotSupported}},
      {SystemFailure::kNoLocks, {ErrorKind::kNoLocks, ErrorKind::kNotSupported}},
      {SystemFailure::kInvalid, {ErrorKind::kInvalid}},
      {SystemFailure::kSharing, {ErrorKind::kInUse}},
      {SystemFailure::kGone, {ErrorKind::kMissing}},
      {SystemFailure::kInputOutput, {ErrorKind::kInputOutput}},
      {SystemFailure::kTooLarge, {ErrorKind::kTooLarge}},
  };
  for (const auto& c : cases) {
    const SystemError error = ErrorOf(c.failure);
    EXPECT_EQ(c.kinds.count(KindOf(error)), 1u) << SystemErrorText(error);
  }
  EXPECT_EQ(KindOf(SystemError{}), ErrorKind::kNone);
}

// The code of a failure the program tells itself is of the kind told;
// where a system has no code of a kind, the nearest will do.
TEST(SystemErrorTest, EachKindsCodeIsThatKind) {
  const std::set<std::pair<ErrorKind, ErrorKind>> nearest = {
      {ErrorKind::kNotPermitted, ErrorKind::kDenied},
      {ErrorKind::kIsDirectory, ErrorKind::kDenied},
      {ErrorKind::kNoLocks, ErrorKind::kNotSupported},
  };
  for (int k = 0; k <= static_cast<int>(ErrorKind::kOther); ++k) {
    const auto kind = static_cast<ErrorKind>(k);
    const SystemError error = ErrorOfKind(kind);
    const ErrorKind back = KindOf(error);
    EXPECT_TRUE(back == kind || nearest.count({kind, back}) == 1)
        << k << ": " << SystemErrorText(error);
  }
}

// A message is shown without what ends it; one that ends up empty gives the
// code instead.
TEST(SystemErrorTest, AMessageIsShownWithoutItsEnd) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Access is denied.\r\n", "Access is denied"},
      {"No such file or directory", "No such file or directory"},
      {"", "error 5"},
      {" .\r\n", "error 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownMessage(c.message, SystemError{5}), c.shown);
}

// English first; the system's own language only where English has none.
TEST(SystemErrorTest, AMessageIsAskedInEnglishFirst) {
  const struct {
    const char* english;
    const char* own;
    const char* given;
    const char* asked;
  } cases[] = {
      {"Access is denied.", "Zugriff verweigert.", "Access is denied.", "E"},
      {"", "Zugriff verweigert.", "Zugriff verweigert.", "EO"},
      {"", "", "", "EO"},
  };
  for (const auto& c : cases) {
    std::string asked;
    const std::string given = MessageInEnglishFirst([&](MessageLanguage language) {
      const bool english = language == MessageLanguage::kEnglish;
      asked += english ? "E" : "O";
      return std::string(english ? c.english : c.own);
    });
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace tevra
