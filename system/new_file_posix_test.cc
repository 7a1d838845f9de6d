#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tevra
