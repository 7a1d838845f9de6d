#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "system/fault_injection.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

// A file system that knows no RENAME_NOREPLACE (FUSE file systems such as
// ntfs-3g or sshfs, NFS) answers it with EINVAL: a named new file gets a
// name that was free all the same, by a link, and never takes one that
// is not.
TEST(NewFilePosixTest, WhereTheNoReplacingRenameIsUnknownALinkNamesIt) {
  NewFile::AllowUnnamedFiles(false);
  for (const bool taken : {false, true}) {
    const std::string dir = MakeTempDirectory();
    TargetFile target;
    ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kAbsent);
    NewFile file;
    ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
    std::fputs("new", file.stream());
    if (taken) WriteFileBytes(dir + "/sig", "theirs");
    InjectFailure(SystemCall::kRename, SystemFailure::kInvalid);
    EXPECT_EQ(file.TakeName(target, NewFile::Naming::kNotReplacing),
              taken ? NewFile::Placed::kTaken : NewFile::Placed::kPlaced);
    EXPECT_FALSE(FailurePending(SystemCall::kRename));
    file.Remove();
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), taken ? "theirs" : "new");
  }
  ClearFailures();
  NewFile::AllowUnnamedFiles(true);
}

// A run held up for minutes with a named new file (its console read late,
// as `tevra | less`) still has it when another run replaces the file: only
// what no run holds is a crash's leftover.
TEST(NewFilePosixTest, ANamedNewFileOfARunUnderWayIsNoLeftover) {
  namespace fs = std::filesystem;
  NewFile::AllowUnnamedFiles(false);
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  TargetFile held_target;
  ASSERT_EQ(held_target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  NewFile held;
  ASSERT_EQ(held.Make(held_target), NewFile::Made::kMade);
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  NewFile file;
  ASSERT_EQ(file.Make(target), NewFile::Made::kMade);
  std::fputs("new", file.stream());
  EXPECT_EQ(file.TakeName(target, NewFile::Naming::kReplacing), NewFile::Placed::kPlaced);
  std::fputs("held", held.stream());
  ASSERT_EQ(held_target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  EXPECT_EQ(held.TakeName(held_target, NewFile::Naming::kReplacing), NewFile::Placed::kPlaced);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "held");
  NewFile::AllowUnnamedFiles(true);
}

}  // namespace
}  // namespace tevra
