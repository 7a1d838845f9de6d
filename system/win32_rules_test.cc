#include "system/win32_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tevra::win32 {
namespace {

NativePath Native(const std::string& text) { return NativePath(text.begin(), text.end()); }

// Each answer of the system, by its kind, as the write path takes it.
TEST(Win32RulesTest, EachAnswerOfTheSystemMeansOneThing) {
  const struct {
    ErrorKind kind;
    MakeAnswer make;
    std::optional<NameAnswer> foretold;
    NameAnswer naming;
    bool flush_unsupported;
    bool nothing_there;
  } cases[] = {
      {ErrorKind::kMissing, MakeAnswer::kFailed, NameAnswer::kTaken, NameAnswer::kTaken, false,
       true},
      {ErrorKind::kExists, MakeAnswer::kAnotherName, std::nullopt, NameAnswer::kTaken, false,
       false},
      {ErrorKind::kDenied, MakeAnswer::kRefused, std::nullopt, NameAnswer::kRefusedThere, true,
       false},
      {ErrorKind::kInUse, MakeAnswer::kFailed, NameAnswer::kHeld, NameAnswer::kHeld, false, false},
      {ErrorKind::kBusy, MakeAnswer::kFailed, std::nullopt, NameAnswer::kRefusedThere, false,
       false},
      {ErrorKind::kCrossDevice, MakeAnswer::kFailed, std::nullopt, NameAnswer::kRefusedThere, false,
       false},
      {ErrorKind::kNotSupported, MakeAnswer::kFailed, std::nullopt, NameAnswer::kFailed, true,
       false},
      {ErrorKind::kInvalid, MakeAnswer::kFailed, std::nullopt, NameAnswer::kFailed, true, false},
      {ErrorKind::kNoSpace, MakeAnswer::kFailed, std::nullopt, NameAnswer::kFailed, false, false},
      {ErrorKind::kInputOutput, MakeAnswer::kFailed, std::nullopt, NameAnswer::kFailed, false,
       false},
      {ErrorKind::kOther, MakeAnswer::kFailed, std::nullopt, NameAnswer::kFailed, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(AnswerToMake(c.kind), c.make);
    EXPECT_EQ(ForetoldByDeleteOpen(c.kind), c.foretold);
    EXPECT_EQ(AnswerToNaming(c.kind), c.naming);
    EXPECT_EQ(FolderFlushUnsupported(c.kind, 0), c.flush_unsupported);
    EXPECT_EQ(NothingThere(c.kind, 2), c.nothing_there);
    EXPECT_EQ(MadeByThisRun(c.kind), c.kind != ErrorKind::kExists);
  }
  // The codes that mean more than their kind: a replacement that moved the
  // old file aside (gone, or kept under another name), a read at the end, a
  // file system that can't flush a folder.
  EXPECT_TRUE(MoveAfterFailedReplacement(kUnableToMoveReplacement));
  EXPECT_TRUE(MoveAfterFailedReplacement(kUnableToMoveReplacement2));
  EXPECT_FALSE(MoveAfterFailedReplacement(1175));
  EXPECT_TRUE(AtEnd(kHandleEof));
  EXPECT_FALSE(AtEnd(23 /* a data error */));
  EXPECT_TRUE(FolderFlushUnsupported(ErrorKind::kOther, kInvalidFunction));
  EXPECT_FALSE(NothingThere(ErrorKind::kMissing, kPathNotFound));  // a missing folder
  EXPECT_TRUE(MadeByThisRun(ErrorKind::kNone));
}

// The turn: one mutex per name, whatever its case (the caller gives it in
// capitals), another for another name; held once got or abandoned by a run
// that ended, not after a wait that timed out (258) or failed.
TEST(Win32RulesTest, RunsAtOneNameShareOneTurn) {
  const NativePath turn = TurnName(Native("C:\\USERS\\ANNA\\SIG"));
  EXPECT_EQ(turn, TurnName(Native("C:\\USERS\\ANNA\\SIG")));
  EXPECT_NE(turn, TurnName(Native("C:\\USERS\\ANNA\\SIG2")));
  EXPECT_EQ(turn.substr(0, 17), Native("Local\\tevra-name-"));
  EXPECT_EQ(turn.size(), 17u + 16u);
  EXPECT_TRUE(TurnHeld(kWaitObject));
  EXPECT_TRUE(TurnHeld(kWaitAbandoned));
  EXPECT_FALSE(TurnHeld(258));
  EXPECT_FALSE(TurnHeld(0xFFFFFFFF));
}

TEST(Win32RulesTest, WhatAFileIsTellsHowItIsWritten) {
  EXPECT_FALSE(MarkedToStay(0x20 /* archive */));
  EXPECT_TRUE(MarkedToStay(kAttributeHidden | 0x20));
  EXPECT_TRUE(MarkedToStay(kAttributeSystem));
  EXPECT_TRUE(IsFolder(kAttributeDirectory));
  EXPECT_FALSE(IsFolder(0x20));
  EXPECT_TRUE(IsLink(kAttributeReparsePoint | 0x20));
  EXPECT_FALSE(IsLink(0x20));
  // A leftover's age, in whole seconds.
  EXPECT_EQ(AgeSeconds(600000000, 0), 60);
  EXPECT_EQ(AgeSeconds(0, 600000000), 0);  // a clock set back
}

// After a failed replacement, only the empty rf*.tmp that appeared while
// it was tried goes: never one that was there before (a user's own, made
// a moment earlier, empty too), one older than the attempt, one written or
// a folder.
TEST(Win32RulesTest, OnlyTheReplacementsOwnLeftoverGoes) {
  const std::uint64_t started = 1000;
  const std::vector<ReplacementFile> before = {
      {Native("rf1A2B.tmp"), false, 0, 999},
      {Native("rf3C4D.tmp"), false, 0, 1001},  // a user's, made as the attempt began
  };
  const std::vector<ReplacementFile> after = {
      before[0],
      before[1],
      {Native("rf5E6F.tmp"), false, 0, 1002},  // the replacement's
      {Native("rf7A8B.tmp"), false, 3, 1002},  // written since
      {Native("rf9C0D.tmp"), true, 0, 1002},   // a folder
      {Native("rfABCD.tmp"), false, 0, 998},   // older than the attempt
  };
  EXPECT_EQ(ReplacementLeftovers(before, after, started),
            std::vector<NativePath>{Native("rf5E6F.tmp")});
  EXPECT_TRUE(ReplacementLeftovers(after, after, started).empty());
}

// A link to nothing leads to the folder and leaf its file is to be made at,
// its target taken from the link's folder where relative (from the root of
// the link's drive or share where it starts with a separator), "." and ".." as
// the system takes them; no place where there is no leaf or the target
// climbs above its root.
TEST(Win32RulesTest, ALinkToNothingLeadsToTheFolderOfItsTarget) {
  const NativePath folder = Native("C:\\users\\anna\\");
  const struct {
    const char* target;
    bool relative;
    const char* folder;  // null: no place
    const char* leaf;
  } cases[] = {
      {"sig.txt", true, "C:\\users\\anna\\", "sig.txt"},
      {"..\\bob\\.\\sig.txt", true, "C:\\users\\bob\\", "sig.txt"},
      {"mail/sig", true, "C:\\users\\anna\\mail\\", "sig"},
      {"\\sigs\\today", true, "C:\\sigs\\", "today"},  // from the link's root
      {"D:\\sigs\\today", false, "D:\\sigs\\", "today"},
      {"\\\\server\\share\\sig", false, "\\\\server\\share\\", "sig"},
      {"..\\..\\..\\..\\sig", true, nullptr, nullptr},
      {"sigs\\", true, nullptr, nullptr},
      {"sigs\\..", true, nullptr, nullptr},
      {"relative\\but\\not\\said", false, nullptr, nullptr},
  };
  EXPECT_EQ(PathOfLinkTarget(Native("\\??\\D:\\sigs\\today")), Native("D:\\sigs\\today"));
  EXPECT_EQ(PathOfLinkTarget(Native("\\??\\UNC\\server\\share\\sig")),
            Native("\\\\server\\share\\sig"));
  EXPECT_EQ(PathOfLinkTarget(Native("D:\\sig")), Native("D:\\sig"));
  // The names the system gives for an open file, a share's among them.
  EXPECT_EQ(PathOfFinalName(Native("\\\\?\\D:\\sigs\\today")), Native("D:\\sigs\\today"));
  EXPECT_EQ(PathOfFinalName(Native("\\\\?\\UNC\\server\\share\\sig")),
            Native("\\\\server\\share\\sig"));
  EXPECT_EQ(PathOfFinalName(Native("\\\\server\\share\\sig")), Native("\\\\server\\share\\sig"));
  EXPECT_EQ(PathOfFinalName(Native("\\\\?\\Volume{5ee1}\\sig")),  // a volume with no drive
            Native("\\\\?\\Volume{5ee1}\\sig"));
  const std::optional<LinkPlace> on_share =
      PlaceOfLinkTarget(Native("\\\\server\\share\\anna\\"), Native("\\sig"), true);
  ASSERT_TRUE(on_share);
  EXPECT_EQ(on_share->folder, Native("\\\\server\\share\\"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<LinkPlace> place = PlaceOfLinkTarget(folder, Native(c.target), c.relative);
    ASSERT_EQ(place.has_value(), c.folder != nullptr);
    if (!place) continue;
    EXPECT_EQ(place->folder, Native(c.folder));
    EXPECT_EQ(place->leaf, Native(c.leaf));
  }
}

}  // namespace
}  // namespace tevra::win32
