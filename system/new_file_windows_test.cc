#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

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
