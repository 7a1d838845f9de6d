#include "system/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "system/fault_injection.h"
#include "system/file_identity.h"
#include "testing/files.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

// The names in dir, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Write(ReplacementFile* replacement, const std::string& bytes) {
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), replacement->file()), bytes.size());
}

using Opened = ReplacementFile::Opened;

// Opens path and starts writing it; false when either fails.
bool OpenAndStart(ReplacementFile* replacement, const std::string& path) {
  return replacement->Open(path) != Opened::kRefused && replacement->Start();
}

std::uintmax_t Inode(const std::string& path) {
  const std::optional<FileIdentity> identity = IdentityOf(path);
  return identity ? identity->index : 0;
}

// Makes new files named from the start, or not, for as long as it lives.
class NamedNewFiles {
 public:
  explicit NamedNewFiles(bool named) { ReplacementFile::AllowUnnamedFiles(!named); }
  NamedNewFiles(const NamedNewFiles&) = delete;
  NamedNewFiles& operator=(const NamedNewFiles&) = delete;
  ~NamedNewFiles() { ReplacementFile::AllowUnnamedFiles(true); }
};

TEST(ReplaceFileTest, TheNewFileTakesTheNameOnlyWhenCommitted) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named new files" : "unnamed new files where there are any");
    const NamedNewFiles naming(named);
    const std::string dir = MakeTempDirectory();
    const std::string path = dir + "/sig";
    WriteFileBytes(path, "old");
    ReplacementFile replacement;
    ASSERT_EQ(replacement.Open(path), Opened::kExisting);
    ASSERT_TRUE(replacement.Start());
    EXPECT_TRUE(replacement.replacing());
    Write(&replacement, "new");
    // An unnamed new file shows nowhere until it takes the name.
    const std::vector<std::string> names = Names(dir);
    if (named || names.size() == 2) {
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".sig.tevra-", 0), 0u);
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});

    ASSERT_TRUE(OpenAndStart(&replacement, path));
    Write(&replacement, "abandoned");
    replacement.Abandon();
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});

    ASSERT_EQ(replacement.Open(dir + "/fresh"), Opened::kAbsent);
    ASSERT_TRUE(replacement.Start());
    Write(&replacement, "first");
    EXPECT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFileBytes(dir + "/fresh"), "first");
  }
}

TEST(ReplaceFileTest, WhatTheSystemRefusesOrCantMakeChangesNothing) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/plain", "");
  ReplacementFile replacement;
  for (const std::string& path : {std::string(), dir, dir + "/sig" + std::string("\0x", 2)}) {
    EXPECT_EQ(replacement.Open(path), Opened::kRefused) << path;
    EXPECT_FALSE(replacement.Start()) << path;
  }
  // Where a directory is missing, or is a file, nothing can be made.
  for (const std::string& path : {dir + "/no/such/dir/sig", dir + "/plain/sig"}) {
    EXPECT_NE(replacement.Open(path), Opened::kExisting) << path;
    EXPECT_FALSE(replacement.Start()) << path;
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"plain"});
}

TEST(ReplaceFileTest, AFileOfSeveralLinksIsWrittenInPlace) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old and longer");
  std::error_code error;
  fs::create_hard_link(dir + "/sig", dir + "/twin", error);
  if (error || fs::hard_link_count(dir + "/sig") != 2) GTEST_SKIP() << "no hard links here";
  ReplacementFile replacement;
  ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
  EXPECT_FALSE(replacement.replacing());
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(ReadFileBytes(dir + "/twin"), "new");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"sig", "twin"}));
}

TEST(ReplaceFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  const std::string dir = MakeTempDirectory();
  fs::create_directory(dir + "/real");
  WriteFileBytes(dir + "/real/sig", "old");
  std::error_code error;
  fs::create_symlink("real/sig", dir + "/link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  fs::create_symlink("link", dir + "/link2", error);
  ReplacementFile replacement;
  ASSERT_TRUE(OpenAndStart(&replacement, dir + "/link2"));
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link2"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/sig"), "new");
  EXPECT_EQ(Names(dir + "/real"), std::vector<std::string>{"sig"});

  // A link to nothing: the file is made where it leads, and it stays a link.
  fs::create_symlink("real/made", dir + "/dangling", error);
  ASSERT_EQ(replacement.Open(dir + "/dangling"), Opened::kAbsent);
  ASSERT_TRUE(replacement.Start());
  Write(&replacement, "made");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/made"), "made");
}

TEST(ReplaceFileTest, TheNewFileKeepsThePermissionsAndAttributes) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(dir + "/sig", mode);
  if ((fs::status(dir + "/sig").permissions() & fs::perms::all) != mode) {
    GTEST_SKIP() << "no such permission bits here";
  }
  const bool attributes = SetAttribute(dir + "/sig", "user.tevra", std::string("kept\0x", 6));
  const std::uintmax_t old_inode = Inode(dir + "/sig");
  ReplacementFile replacement;
  ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
  EXPECT_TRUE(replacement.replacing());
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_NE(Inode(dir + "/sig"), old_inode);
  EXPECT_EQ(fs::status(dir + "/sig").permissions() & fs::perms::all, mode);
  if (attributes) {
    EXPECT_EQ(GetAttribute(dir + "/sig", "user.tevra"), std::string("kept\0x", 6));
  }
}

TEST(ReplaceFileTest, ALongNameGetsAShortenedNewFile) {
  const NamedNewFiles naming(true);
  const std::string dir = MakeTempDirectory();
  constexpr std::size_t kNameMax = ReplacementFile::kNameMax;
  const std::string path = dir + "/" + std::string(kNameMax - 5, 'n');
  WriteFileBytes(path, "old");
  ReplacementFile replacement;
  if (replacement.Open(path) == Opened::kRefused) GTEST_SKIP() << "no paths this long here";
  ASSERT_TRUE(replacement.Start());
  EXPECT_TRUE(replacement.replacing());
  ASSERT_EQ(Names(dir).size(), 2u);
  // A dot, the old name cut short, the mark and the random letters.
  const std::size_t kept =
      kNameMax - 1 - ReplacementFile::kNewFileMark.size() - ReplacementFile::kRandomLetters;
  EXPECT_EQ(Names(dir)[0].size(), kNameMax);
  EXPECT_EQ(Names(dir)[0].rfind(
                "." + std::string(kept, 'n') + std::string(ReplacementFile::kNewFileMark), 0),
            0u);
  Write(&replacement, "new");
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(ReadFileBytes(path), "new");
  EXPECT_EQ(Names(dir).size(), 1u);
}

// Another run, or an editor, puts a file of its own at the name while this
// run waits or writes: the run writes, and replaces, what the name leads to
// when it does so, never a file that no name leads to any more.
TEST(ReplaceFileTest, WhatIsWrittenIsWhatTheNameLeadsToThen) {
  struct Case {
    const char* what;
    bool before_start;  // else while the new file is written
    bool remove;        // the name removed, else given another file
  };
  const Case cases[] = {
      {"a new file put there before writing", true, false},
      {"the file removed before writing", true, true},
      {"a new file put there while writing", false, false},
      {"the file removed while writing", false, true},
  };
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named new files" : ""));
      const std::string dir = MakeTempDirectory();
      WriteFileBytes(dir + "/sig", "old");
      WriteFileBytes(dir + "/saved", "an editor's");
      ReplacementFile replacement;
      ASSERT_EQ(replacement.Open(dir + "/sig"), Opened::kExisting);
      // False where a file that is open can't be removed or replaced.
      const auto change = [&] {
        std::error_code error;
        if (c.remove) {
          fs::remove(dir + "/saved", error);
          fs::remove(dir + "/sig", error);
        } else {
          fs::rename(dir + "/saved", dir + "/sig", error);
        }
        return !error;
      };
      if (c.before_start && !change()) GTEST_SKIP() << "a file that is open can't be replaced here";
      ASSERT_TRUE(replacement.Start());
      Write(&replacement, "new");
      if (!c.before_start && !change()) {
        GTEST_SKIP() << "a file that is open can't be replaced here";
      }
      EXPECT_TRUE(replacement.Commit());
      EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
      EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});
    }
  }
}

// What the name leads to by the end may not be replaced: the run fails and
// leaves it, and no new file, behind.
TEST(ReplaceFileTest, ANameThatNowLeadsToAFileNotToReplaceIsLeftAlone) {
  for (const bool kept_apart : {false, true}) {
    SCOPED_TRACE(kept_apart ? "one of the run's own files" : "a file of several links");
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    WriteFileBytes(dir + "/log", "1\r\n");
    std::error_code error;
    if (!kept_apart) {
      fs::create_hard_link(dir + "/log", dir + "/twin", error);
      if (error) GTEST_SKIP() << "no hard links here";
    }
    const std::optional<FileIdentity> log = IdentityOf(dir + "/log");
    ASSERT_TRUE(log);
    ReplacementFile replacement;
    ASSERT_EQ(replacement.Open(dir + "/sig"), Opened::kExisting);
    ASSERT_TRUE(replacement.Start(kept_apart ? std::vector<FileIdentity>{*log}
                                             : std::vector<FileIdentity>{}));
    Write(&replacement, "new");
    if (kept_apart) {
      fs::rename(dir + "/log", dir + "/sig", error);
    } else {
      fs::remove(dir + "/sig", error);
      if (!error) fs::create_hard_link(dir + "/log", dir + "/sig", error);
    }
    if (error) GTEST_SKIP() << "a file that is open can't be replaced here";
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "1\r\n");
    EXPECT_EQ(IdentityOf(dir + "/sig"), log);
    for (const std::string& name : Names(dir)) EXPECT_EQ(name.find(".tevra-"), std::string::npos);
  }
}

// Takes back, at its end, the failures a test injected and did not meet.
class Faults {
 public:
  Faults() = default;
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;
  ~Faults() { ClearFailures(); }
};

// Where the place refuses the new file the old one's name (a file mounted
// there, another file system, an append-only directory), the new content is
// written into the old file in place, and no new file is left.
TEST(ReplaceFileTest, ARenameThePlaceRefusesIsWrittenInPlace) {
  const SystemFailure refusals[] = {SystemFailure::kBusy, SystemFailure::kCrossDevice,
                                    SystemFailure::kNotPermitted};
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    for (const SystemFailure refusal : refusals) {
      SCOPED_TRACE(static_cast<int>(refusal));
      const Faults faults;
      const std::string dir = MakeTempDirectory();
      WriteFileBytes(dir + "/sig", "the old signature, longer than the new");
      const std::uintmax_t inode = Inode(dir + "/sig");
      ReplacementFile replacement;
      ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
      ASSERT_TRUE(replacement.replacing());
      Write(&replacement, "new");
      InjectFailure(SystemCall::kRename, refusal);
      EXPECT_TRUE(replacement.Commit());
      EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
      EXPECT_EQ(Inode(dir + "/sig"), inode);
      EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});
    }
  }
}

// Any other failure to make, name or place the new file leaves the old
// file as it was and no new file behind; a directory that refuses a new
// file has the old one written in place.
TEST(ReplaceFileTest, AFailingStepLeavesTheOldFileAndNoNewOne) {
  struct Case {
    const char* what;
    SystemCall call;
    SystemFailure failure;
    bool started;    // Start succeeds
    bool in_place;   // and writes the old file itself
    bool committed;  // Commit succeeds
  };
  const Case cases[] = {
      {"no room for the new file", SystemCall::kMakeFile, SystemFailure::kNoRoom, false, false,
       false},
      {"a directory that refuses new files", SystemCall::kMakeFile, SystemFailure::kDenied, true,
       true, true},
      {"a rename denied", SystemCall::kRename, SystemFailure::kNoRoom, true, false, false},
      {"the name refused", SystemCall::kOpen, SystemFailure::kDenied, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    ReplacementFile replacement;
    InjectFailure(c.call, c.failure);
    if (replacement.Open(dir + "/sig") == Opened::kRefused || !replacement.Start()) {
      EXPECT_FALSE(c.started);
    } else {
      EXPECT_TRUE(c.started);
      EXPECT_EQ(replacement.replacing(), !c.in_place);
      Write(&replacement, "new");
      EXPECT_EQ(replacement.Commit(), c.committed);
    }
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), c.committed ? "new" : "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});
  }
}

// A name that another file took just then is no reason to fail: another
// is tried.
TEST(ReplaceFileTest, ANewNameTakenMeanwhileIsTriedAgain) {
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    const Faults faults;
    const SystemCall call = named ? SystemCall::kMakeFile : SystemCall::kLink;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    ReplacementFile replacement;
    InjectFailure(call, SystemFailure::kTaken);
    ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
    Write(&replacement, "new");
    EXPECT_TRUE(replacement.Commit());
    if (!named && FailurePending(call)) continue;  // no unnamed files here
    EXPECT_FALSE(FailurePending(call));
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});
  }
}

// What the new file can't be given of the old one (its group, its bits, an
// extended attribute), the old file keeps by being written in place.
TEST(ReplaceFileTest, WhatTheNewFileCantCarryKeepsTheOldInPlace) {
  int met = 0;
  for (const SystemCall call :
       {SystemCall::kChangeGroup, SystemCall::kChangeMode, SystemCall::kSetAttribute}) {
    SCOPED_TRACE(static_cast<int>(call));
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    // Bits no new file gets by itself, and an attribute, for the calls to be made.
    fs::permissions(dir + "/sig", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_write | fs::perms::others_write);
    SetAttribute(dir + "/sig", "user.tevra", "kept");
    const std::uintmax_t inode = Inode(dir + "/sig");
    ReplacementFile replacement;
    InjectFailure(call, SystemFailure::kNotPermitted);
    ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
    if (FailurePending(call)) continue;  // this new file needed no such call
    ++met;
    EXPECT_FALSE(replacement.replacing());
    Write(&replacement, "new");
    EXPECT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    EXPECT_EQ(Inode(dir + "/sig"), inode);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"sig"});
  }
  if (met == 0) GTEST_SKIP() << "new files here are given nothing of the old one";
}

// A file written in place that can't be completed gets its old content
// back, where that was small enough to keep.
TEST(ReplaceFileTest, AFileWrittenInPlaceGetsItsOldContentBackOnFailure) {
  const std::string small = "the old signature\r\n";
  const std::string large(ReplacementFile::kBackupLimit + 1, 'o');
  for (const std::string* old : {&small, &large}) {
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", *old);
    std::error_code error;
    fs::create_hard_link(dir + "/sig", dir + "/twin", error);
    if (error) GTEST_SKIP() << "no hard links here";
    ReplacementFile replacement;
    ASSERT_TRUE(OpenAndStart(&replacement, dir + "/sig"));
    ASSERT_FALSE(replacement.replacing());
    Write(&replacement, "a part of the new one");
    replacement.Abandon();
    // Past the limit nothing was kept: the file holds what was written.
    EXPECT_EQ(ReadFileBytes(dir + "/twin"), old == &small ? small : "a part of the new one")
        << old->size() << " bytes";
  }
}

}  // namespace
}  // namespace tevra
