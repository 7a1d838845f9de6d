#include "system/new_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "system/fault_injection.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

NativePath Native(const std::string& text) { return NativePath(text.begin(), text.end()); }

// A dot, the name cut short where a character ends, the mark and the
// letters, in at most kNameMax units; a name of 127 "é" (254 bytes in UTF-8)
// is cut between two of them.
TEST(NewFileTest, ANewFileIsNamedAfterItsFileAndCutWhereACharacterEnds) {
  const NativePath letters = Native("abc123");
  EXPECT_EQ(NewFile::NameFor(Native("sig"), letters), Native(".sig.tevra-abc123"));
  const std::size_t room =
      NewFile::kNameMax - 1 - NewFile::kNewFileMark.size() - NewFile::kRandomLetters;
  const NativePath long_leaf(300, NativeChar{'n'});
  const NativePath cut = NewFile::NameFor(long_leaf, letters);
  EXPECT_EQ(cut.size(), NewFile::kNameMax);
  EXPECT_EQ(cut, Native(".") + long_leaf.substr(0, room) + Native(".tevra-abc123"));
  EXPECT_TRUE(NewFile::IsNameFor(cut, long_leaf));

  NativePath accents;
  if (sizeof(NativeChar) == 1) {
    for (int i = 0; i < 127; ++i) accents += Native("\xC3\xA9");
  } else {
    // On Windows a character beyond the first plane is two UTF-16 units.
    for (int i = 0; i < 127; ++i) {
      accents += static_cast<NativeChar>(0xD83D);
      accents += static_cast<NativeChar>(0xDE00);
    }
  }
  const NativePath name = NewFile::NameFor(accents, letters);
  EXPECT_LE(name.size(), NewFile::kNameMax);
  const std::size_t kept = name.size() - 1 - NewFile::kNewFileMark.size() - letters.size();
  EXPECT_EQ(kept % 2, 0u) << "half a character kept";
  EXPECT_EQ(name.substr(1, kept), accents.substr(0, kept));
}

TEST(NewFileTest, OnlyTheNamesOfItsPatternAreItsOwn) {
  const NativePath leaf = Native("sig");
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {".sig.tevra-abc123", true},  {".sig.tevra-ab123", false},   {".sig.tevra-abc1234", false},
      {".sig.tevra-ABC123", false}, {".sig2.tevra-abc123", false}, {"sig.tevra-abc123", false},
      {".sig.tevra-abc.23", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NewFile::IsNameFor(Native(c.name), leaf), c.own) << c.name;
}

// Every method checks the state it needs: a step out of turn is told apart
// from anything the system can answer.
TEST(NewFileTest, EachStepNeedsItsState) {
  const std::string dir = MakeTempDirectory();
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kAbsent);
  NewFile file;
  EXPECT_EQ(file.state(), NewFile::State::kNone);
  EXPECT_EQ(file.stream(), nullptr);
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kNotReplacing), NewFile::Placed::kMisused);
  EXPECT_FALSE(file.ReadAt(0, nullptr, 0));
  ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
  EXPECT_EQ(file.Make(target), NewFile::Made::kMisused);
  ASSERT_NE(file.stream(), nullptr);
  std::fputs("new", file.stream());
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kNotReplacing), NewFile::Placed::kPlaced);
  EXPECT_EQ(file.state(), NewFile::State::kNamed);
  EXPECT_EQ(file.stream(), nullptr);
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kNotReplacing), NewFile::Placed::kMisused);
  file.Remove();
  EXPECT_EQ(file.state(), NewFile::State::kNone);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
}

// A new file named where the name was free just before finds it taken.
TEST(NewFileTest, ANameTakenMeanwhileIsTaken) {
  for (const bool named : {false, true}) {
    NewFile::AllowUnnamedFiles(!named);
    const std::string dir = MakeTempDirectory();
    TargetFile target;
    ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kAbsent);
    NewFile file;
    ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
    std::fputs("new", file.stream());
    WriteFileBytes(dir + "/sig", "theirs");
    EXPECT_EQ(file.TakeName(target, NewFile::Naming::kNotReplacing), NewFile::Placed::kTaken);
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "theirs");
    file.Remove();
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
    NewFile::AllowUnnamedFiles(true);
  }
}

// What a crash left between a new file's link and its rename goes with the
// next replacement of that file, once it is older than a minute; another
// run's new file, younger, and another file's, stay. An unnamed new file is
// linked to the name kept for linking, so a crash leaves one only there:
// names of random letters are looked for only where this run had one (new
// files named from the start, or the name kept for linking held).
TEST(NewFileTest, AReplacementRemovesWhatACrashLeft) {
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const bool named : {false, true}) {
    for (const bool linking_young : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") +
                   (linking_young ? ", a young file at the name kept for linking" : ""));
      NewFile::AllowUnnamedFiles(!named);
      const std::string dir = MakeTempDirectory();
      WriteFileBytes(dir + "/sig", "old");
      for (const char* name :
           {".sig.tevra-linked", ".sig.tevra-left01", ".sig.tevra-young1", ".other.tevra-left02"}) {
        WriteFileBytes(dir + "/" + name, "left");
        const std::string young = linking_young ? "young1 linked" : "young1";
        if (young.find(std::string(name).substr(11)) == std::string::npos) {
          fs::last_write_time(dir + "/" + name, old_time);
        }
      }
      fs::create_directory(dir + "/.sig.tevra-adir00");
      std::error_code error;  // not every system sets a directory's time
      fs::last_write_time(dir + "/.sig.tevra-adir00", old_time, error);
      TargetFile target;
      ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
      NewFile file;
      ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
      const bool unnamed = NamesIn(dir).size() == 6;
      ASSERT_TRUE(file.TakeAttributesOf(target));
      EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), NewFile::Placed::kPlaced);
      EXPECT_EQ(ReadFileBytes(dir + "/sig"), "");
      for (const char* name : {".other.tevra-left02", ".sig.tevra-adir00", ".sig.tevra-young1"}) {
        EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
      }
      EXPECT_EQ(fs::exists(dir + "/.sig.tevra-linked"), linking_young);
      EXPECT_EQ(fs::exists(dir + "/.sig.tevra-left01"), unnamed && !linking_young);
      NewFile::AllowUnnamedFiles(true);
    }
  }
}

// A flush that fails keeps the name from the new file.
TEST(NewFileTest, AFailedFlushNamesNothing) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  NewFile file;
  ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
  std::fputs("new", file.stream());
  InjectFailure(SystemCall::kFlush, SystemFailure::kNoRoom);
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), NewFile::Placed::kFailed);
  ClearFailures();
  file.Remove();
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
}

}  // namespace
}  // namespace tevra
