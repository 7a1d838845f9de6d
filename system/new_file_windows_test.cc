#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "system/fault_injection.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

// ReplaceFileW answers ERROR_SHARING_VIOLATION where another program holds
// the old file open without sharing its deletion: the place refuses, and
// the file is written in place; ERROR_FILE_NOT_FOUND where another run's
// replacement has the old file away for a moment: the name is looked at
// again.
TEST(NewFileWindowsTest, AReplacementRefusedOrMissedIsToldApart) {
  const struct {
    SystemFailure failure;
    NewFile::Placed placed;
  } cases[] = {
      {SystemFailure::kSharing, NewFile::Placed::kHeld},
      {SystemFailure::kGone, NewFile::Placed::kTaken},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    TargetFile target;
    ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
    NewFile file;
    ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
    std::fputs("new", file.stream());
    InjectFailure(SystemCall::kRename, c.failure);
    EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), c.placed);
    ClearFailures();
    // The new file can still be read, and taken back.
    char bytes[8] = {};
    EXPECT_EQ(file.ReadAt(0, bytes, sizeof bytes), std::optional<std::size_t>(3));
    EXPECT_EQ(std::string(bytes, 3), "new");
    file.Remove();
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
  }
}

// A reader that opens the old file without sharing its deletion just
// after the run asked for it, just before the replacement: the run waits
// for it (kHeld), the new file kept for another try, and nothing of the
// replacement's own is left beside the name (wine's ReplaceFileW leaves an
// empty rf*.tmp when it fails so), while a user's own empty file of that
// pattern stays.
std::wstring the_old_file;
HANDLE the_reader = INVALID_HANDLE_VALUE;
void OpenAsAReader() {
  the_reader = CreateFileW(the_old_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(NewFileWindowsTest, AReaderComingInBeforeTheReplacementLeavesNothingBehind) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  WriteFileBytes(dir + "/rf0000.tmp", "");
  the_old_file = std::filesystem::path(dir + "/sig").wstring();
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  NewFile file;
  ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
  std::fputs("new", file.stream());
  InjectBefore(SystemCall::kRename, OpenAsAReader);
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), NewFile::Placed::kHeld);
  ClearFailures();
  ASSERT_NE(the_reader, INVALID_HANDLE_VALUE);
  CloseHandle(the_reader);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);  // the new file, still there for another try
  EXPECT_EQ(names[1], "rf0000.tmp");
  EXPECT_EQ(names[2], "sig");
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), NewFile::Placed::kPlaced);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
}

// Until it takes its name the new file is deleted by the system as soon as
// its handle is closed, however the program ends (TerminateProcess, End
// task): no other program may open it meanwhile, for it is to be deleted.
TEST(NewFileWindowsTest, TheSystemDeletesANewFileThatNeverTookItsName) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  NewFile file;
  ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
  std::wstring made;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().wstring() != L"sig") made = entry.path().wstring();
  }
  ASSERT_FALSE(made.empty());
  HANDLE other = CreateFileW(made.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  file.Remove();
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
}

}  // namespace
}  // namespace tevra
