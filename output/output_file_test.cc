#include "output/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/output_file_test_util.h"
#include "system/fault_injection.h"
#include "system/file.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "testing/files.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

std::uintmax_t Inode(const std::string& path) {
  const std::optional<FileIdentity> identity = IdentityOf(path);
  return identity ? identity->index : 0;
}

// Takes back, at its end, the failures a test injected and did not meet.
class Faults {
 public:
  Faults() = default;
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;
  ~Faults() { ClearFailures(); }
};

// Writes bytes to path as a run's output, with meanwhile() done between the
// writing and the close; Close's result, or false when Create refused.
bool WriteOutput(const std::string& path, const std::string& bytes,
                 const std::function<void()>& meanwhile = {},
                 const std::vector<FileIdentity>& keep_apart = {}) {
  OutputFile output;
  output.Open(path, keep_apart);
  if (!output.Create(path, keep_apart)) return false;
  output.sink()->Write(bytes);
  if (meanwhile) meanwhile();
  return output.Close() == OutputFile::Closed::kWritten;
}

TEST(OutputFileTest, TheNewFileTakesTheNameOnlyWhenClosed) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named new files" : "unnamed new files where there are any");
    const NamedNewFiles naming(named);
    const std::string dir = MakeTempDirectory();
    const std::string path = dir + "/sig";
    WriteFileBytes(path, "old");
    const std::uintmax_t inode = Inode(path);
    EXPECT_TRUE(WriteOutput(path, "new", [&] {
      EXPECT_EQ(ReadFileBytes(path), "old");
      // An unnamed new file shows nowhere until it takes the name.
      const std::vector<std::string> names = NamesIn(dir);
      if (named || names.size() == 2) {
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].rfind(".sig.tevra-", 0), 0u);
      }
    }));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_NE(Inode(path), inode);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});

    EXPECT_TRUE(WriteOutput(dir + "/fresh", "first"));
    EXPECT_EQ(ReadFileBytes(dir + "/fresh"), "first");
  }
}

TEST(OutputFileTest, RefusesWhatCannotBeAFile) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/plain", "");
  for (const std::string& path : {std::string(), dir, dir + "/no/such/dir/out", dir + "/plain/out",
                                  dir + "/out" + std::string("\0x", 2), dir + "/out\r"}) {
    OutputFile output;
    EXPECT_FALSE(output.Create(path, {})) << path;
  }
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"plain"});
}

TEST(OutputFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    OutputFile output;
    ASSERT_TRUE(output.Create(dir + "/sig", {}));
    output.sink()->FailAfter(4);
    output.sink()->WriteLine("too long");
    EXPECT_EQ(output.Close(), OutputFile::Closed::kFailed);
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
}

TEST(OutputFileTest, StandardOutputIsFlushedAndNoneDiscards) {
  std::string console;
  TextSink console_sink = TextSink::InMemory(&console);
  OutputFile standard;
  standard.UseStandardOutput(&console_sink);
  standard.sink()->Write("shown");
  EXPECT_EQ(standard.Close(), OutputFile::Closed::kWritten);
  EXPECT_EQ(console, "shown");

  console_sink.FailAfter(0);
  OutputFile failing;
  failing.UseStandardOutput(&console_sink);
  failing.sink()->Write("lost");
  EXPECT_EQ(failing.Close(), OutputFile::Closed::kFailed);

  OutputFile none;
  none.sink()->Write("discarded");
  EXPECT_EQ(none.Close(), OutputFile::Closed::kWritten);
}

// A name that leads to one of the run's own descriptors (as /dev/fd/3 or
// /dev/stderr do, with the shell appending to a diary there) is written
// through that descriptor, after what the file holds: never replaced.
TEST(OutputFileTest, ANameOfOneOfTheRunsDescriptorsIsWrittenThroughIt) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no descriptor names here";
  const std::string diary = MakeTempDirectory() + "/diary";
  WriteFileBytes(diary, "yesterday\r\n");
  std::FILE* appending = std::fopen(diary.c_str(), "ab");
  ASSERT_NE(appending, nullptr);
  const std::string number = std::to_string(fileno(appending));
  TargetFile named;
  named.Open("/dev/fd/" + number, false);
  if (named.OwnDescriptor() == -1) {
    std::fclose(appending);
    GTEST_SKIP() << "this system names no descriptors so";
  }
  named.Close();
  for (const std::string& name : {"/dev/fd/" + number, "/proc/self/fd/" + number}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(WriteOutput(name, "new\r\n"));
  }
  std::fclose(appending);
  EXPECT_EQ(ReadFileBytes(diary), "yesterday\r\nnew\r\nnew\r\n");
}

TEST(OutputFileTest, WhatIsNotReplaceableIsWrittenInPlace) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old and longer");
  std::error_code error;
  fs::create_hard_link(dir + "/sig", dir + "/twin", error);
  if (error || fs::hard_link_count(dir + "/sig") != 2) GTEST_SKIP() << "no hard links here";
  EXPECT_TRUE(WriteOutput(dir + "/sig", "new"));
  EXPECT_EQ(ReadFileBytes(dir + "/twin"), "new");
  EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"sig", "twin"}));
}

TEST(OutputFileTest, ALinkStaysALinkAndWhatItLeadsToIsWritten) {
  const std::string dir = MakeTempDirectory();
  fs::create_directory(dir + "/real");
  WriteFileBytes(dir + "/real/sig", "old");
  std::error_code error;
  fs::create_symlink("real/sig", dir + "/link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  fs::create_symlink("link", dir + "/link2", error);
  EXPECT_TRUE(WriteOutput(dir + "/link2", "new"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link2"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/sig"), "new");
  EXPECT_EQ(NamesIn(dir + "/real"), std::vector<std::string>{"sig"});

  // A link to nothing: the file is made where it leads, and it stays a link;
  // a run that fails leaves nothing there.
  fs::create_symlink("real/made", dir + "/dangling", error);
  OutputFile failing;
  ASSERT_TRUE(failing.Create(dir + "/dangling", {}));
  failing.sink()->FailAfter(1);
  failing.sink()->Write("part");
  EXPECT_EQ(failing.Close(), OutputFile::Closed::kFailed);
  EXPECT_FALSE(fs::exists(dir + "/real/made"));
  // Its file is made only at the end, as a new name's is: a run killed
  // before leaves no empty file there.
  EXPECT_TRUE(WriteOutput(dir + "/dangling", "made",
                          [&] { EXPECT_FALSE(fs::exists(dir + "/real/made")); }));
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_EQ(ReadFileBytes(dir + "/real/made"), "made");
  EXPECT_EQ(NamesIn(dir + "/real"), (std::vector<std::string>{"made", "sig"}));
}

// The file's bits and attributes as they are when the run ends are what the
// new file gets, whatever they were when it began.
TEST(OutputFileTest, TheNewFileGetsWhatTheOldHasWhenClosed) {
  const std::string dir = MakeTempDirectory();
  const std::string path = dir + "/sig";
  WriteFileBytes(path, "old");
  const fs::perms first = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms later = first | fs::perms::group_read;
  fs::permissions(path, first);
  if ((fs::status(path).permissions() & fs::perms::all) != first) {
    GTEST_SKIP() << "no such permission bits here";
  }
  const bool attributes = SetAttribute(path, "user.tevra", std::string("kept\0x", 6));
  EXPECT_TRUE(WriteOutput(path, "new"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, first);
  if (attributes) {
    EXPECT_EQ(GetAttribute(path, "user.tevra"), std::string("kept\0x", 6));
  }
  // Changed while the run writes.
  EXPECT_TRUE(WriteOutput(path, "newer", [&] {
    fs::permissions(path, later);
    if (attributes) SetAttribute(path, "user.tevra", "changed");
  }));
  EXPECT_EQ(ReadFileBytes(path), "newer");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, later);
  if (attributes) {
    EXPECT_EQ(GetAttribute(path, "user.tevra"), "changed");
  }
}

// Another run, or an editor, puts a file of its own at the name while this
// run writes, or points a link elsewhere: what the name leads to when the
// run ends is written, never a file no name leads to any more, and nothing
// of the first file stays on the new one. Only where nothing moved does the
// end skip opening the name again.
TEST(OutputFileTest, WhatIsWrittenIsWhatTheNameLeadsToAtTheEnd) {
  struct Case {
    const char* what;
    const char* name;  // the output's name
    void (*change)(const std::string& dir);
    const char* written;          // the file that gets the new content
    const char* first_attribute;  // what it has of the first file's
    bool opened_again = true;     // the end opened the name again
  };
  const Case cases[] = {
      {"nothing moved", "sig", [](const std::string&) {}, "sig", "1", false},
      {"its directory renamed, another made there", "sub/far",
       [](const std::string& dir) {
         fs::rename(dir + "/sub", dir + "/moved");
         fs::create_directory(dir + "/sub");
       },
       "sub/far", "<none>"},
      {"an editor's save", "sig",
       [](const std::string& dir) {
         WriteFileBytes(dir + "/saved", "saved");
         fs::rename(dir + "/saved", dir + "/sig");
       },
       "sig", "<none>"},
      {"the file removed", "sig", [](const std::string& dir) { fs::remove(dir + "/sig"); }, "sig",
       "<none>"},
      {"a link pointed at another file", "link",
       [](const std::string& dir) {
         fs::remove(dir + "/link");
         fs::create_symlink("other", dir + "/link");
       },
       "other", "<none>"},
      {"a link pointed into another directory", "link",
       [](const std::string& dir) {
         fs::remove(dir + "/link");
         fs::create_symlink("sub/far", dir + "/link");
       },
       "sub/far", "<none>"},
      {"a second link made", "sig",
       [](const std::string& dir) { fs::create_hard_link(dir + "/sig", dir + "/twin"); }, "twin",
       "1"},
  };
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named new files" : ""));
      const std::string dir = MakeTempDirectory();
      WriteFileBytes(dir + "/sig", "old");
      WriteFileBytes(dir + "/other", "other");
      fs::create_directory(dir + "/sub");
      WriteFileBytes(dir + "/sub/far", "far");
      std::error_code error;
      fs::create_symlink("sig", dir + "/link", error);
      if (error) GTEST_SKIP() << "no symbolic links here";
      const bool attributes = SetAttribute(dir + "/sig", "user.first", "1");
      const Faults faults;
      EXPECT_TRUE(WriteOutput(dir + "/" + c.name, "new", [&] {
        c.change(dir);
        InjectBefore(SystemCall::kOpen, [] {});
      }));
      EXPECT_EQ(!FailurePending(SystemCall::kOpen), c.opened_again);
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.written), "new");
      if (fs::exists(dir + "/moved")) {
        EXPECT_EQ(NamesIn(dir + "/moved"), std::vector<std::string>{"far"});
        EXPECT_EQ(ReadFileBytes(dir + "/moved/far"), "far");
      }
      if (attributes) {
        EXPECT_EQ(GetAttribute(dir + "/" + c.written, "user.first"), c.first_attribute);
      }
      if (std::string(c.name) == "link") {
        EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
      }
      for (const std::string& name : NamesIn(dir))
        EXPECT_EQ(name.find(".tevra-"), std::string::npos);
      for (const std::string& name : NamesIn(dir + "/sub")) EXPECT_EQ(name, "far");
    }
  }
}

// A link to nothing pointed at another nothing during the run: the file
// made where it led first goes, and where it leads now gets the content.
TEST(OutputFileTest, ALinkToNothingPointedElsewhereLeavesNothingWhereItLedFirst) {
  for (const char* now_to : {"second", "sub/second"}) {
    SCOPED_TRACE(now_to);
    const std::string dir = MakeTempDirectory();
    fs::create_directory(dir + "/sub");
    std::error_code error;
    fs::create_symlink("first", dir + "/link", error);
    if (error) GTEST_SKIP() << "no symbolic links here";
    EXPECT_TRUE(WriteOutput(dir + "/link", "new", [&] {
      fs::remove(dir + "/link");
      fs::create_symlink(now_to, dir + "/link");
    }));
    EXPECT_EQ(ReadFileBytes(dir + "/" + now_to), "new");
    EXPECT_FALSE(fs::exists(dir + "/first"));
  }
}

// What the name leads to by the end is one of the run's own files: the run
// fails and leaves it, and no new file, behind.
TEST(OutputFileTest, ANameThatNowLeadsToAFileKeptApartIsLeftAlone) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  WriteFileBytes(dir + "/log", "1\r\n");
  const std::optional<FileIdentity> log = IdentityOf(dir + "/log");
  ASSERT_TRUE(log);
  std::error_code error;
  const Faults faults;
  const bool written = WriteOutput(dir + "/sig", "new",
                                   [&] {
                                     fs::rename(dir + "/log", dir + "/sig", error);
                                     // Opened to be written, it would fail here.
                                     InjectFailure(SystemCall::kOpen, SystemFailure::kDenied);
                                   },
                                   {*log});
  if (error) GTEST_SKIP() << "a file that is open can't be replaced here";
  EXPECT_FALSE(written);
  EXPECT_TRUE(FailurePending(SystemCall::kOpen)) << "the log was opened to be written";
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "1\r\n");
  EXPECT_EQ(IdentityOf(dir + "/sig"), log);
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
}

// One of the files kept apart (the maxims, tevra.cfg) is never even opened
// to be written (on overlayfs, that alone would copy it up).
TEST(OutputFileTest, AFileKeptApartIsNeverOpenedToBeWritten) {
  const Faults faults;
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/maxims", "@\r\nm\r\n");
  const std::optional<FileIdentity> maxims = IdentityOf(dir + "/maxims");
  ASSERT_TRUE(maxims);
  InjectFailure(SystemCall::kOpen, SystemFailure::kDenied);
  OutputFile output;
  output.Open(dir + "/maxims", {*maxims});
  EXPECT_FALSE(output.Create(dir + "/maxims", {*maxims}));
  EXPECT_TRUE(FailurePending(SystemCall::kOpen));
  EXPECT_EQ(ReadFileBytes(dir + "/maxims"), "@\r\nm\r\n");
}

// Where the place refuses the new file the old one's name (a file mounted
// there, another file system, an append-only directory), the new content is
// written into the old file in place, and no new file is left; a copy that
// fails there puts the old content back.
TEST(OutputFileTest, ARenameThePlaceRefusesIsWrittenInPlace) {
  const SystemFailure refusals[] = {SystemFailure::kBusy, SystemFailure::kCrossDevice,
                                    SystemFailure::kNotPermitted};
  const std::string old = "the old signature, longer than the new";
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    for (const SystemFailure refusal : refusals) {
      for (const bool copy_fails : {false, true}) {
        SCOPED_TRACE(static_cast<int>(refusal) * 10 + copy_fails);
        const Faults faults;
        const std::string dir = MakeTempDirectory();
        WriteFileBytes(dir + "/sig", old);
        const std::uintmax_t inode = Inode(dir + "/sig");
        EXPECT_EQ(WriteOutput(dir + "/sig", "new",
                              [&] {
                                InjectFailure(SystemCall::kRename, refusal);
                                // The new file's own write comes first.
                                if (copy_fails) {
                                  InjectFailure(SystemCall::kWrite, SystemFailure::kNoRoom, 1);
                                }
                              }),
                  !copy_fails);
        EXPECT_FALSE(FailurePending(SystemCall::kRename));
        EXPECT_EQ(ReadFileBytes(dir + "/sig"), copy_fails ? old : "new");
        EXPECT_EQ(Inode(dir + "/sig"), inode);
        EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
      }
    }
  }
}

// The new file took the name, but the directory's names could not be
// written out after: the signature is there, which the run must not report
// as a failed write (the log gets its entry), but it is told apart.
TEST(OutputFileTest, ADirectoryFlushThatFailsAfterTheRenameIsNoFailedWrite) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const NamedNewFiles naming(named);
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    OutputFile output;
    ASSERT_TRUE(output.Create(dir + "/sig", {}));
    output.sink()->Write("new");
    // The new file's data is flushed first, then the directory.
    InjectFailure(SystemCall::kFlush, SystemFailure::kNoRoom, 1);
    const OutputFile::Closed closed = output.Close();
    if (FailurePending(SystemCall::kFlush)) GTEST_SKIP() << "new names here need no flush";
    EXPECT_EQ(closed, OutputFile::Closed::kNameNotFlushed);
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
}

// Any other failure to make, write, flush, name or place the new file
// leaves the old file as it was and no new file behind; a directory that
// refuses a new file has the old one written in place.
TEST(OutputFileTest, AFailingStepLeavesTheOldFileAndNoNewOne) {
  struct Case {
    const char* what;
    SystemCall call;
    SystemFailure failure;
    bool created;    // Create succeeds
    bool in_place;   // the old file itself is written
    bool committed;  // Close succeeds
  };
  const Case cases[] = {
      {"no room for the new file", SystemCall::kMakeFile, SystemFailure::kNoRoom, false, false,
       false},
      // The place refused a new file when the run began, and takes one at its end.
      {"a directory that refused new files", SystemCall::kMakeFile, SystemFailure::kDenied, true,
       false, true},
      {"a write of the new file", SystemCall::kWrite, SystemFailure::kNoRoom, true, false, false},
      {"its flush", SystemCall::kFlush, SystemFailure::kNoRoom, true, false, false},
      {"a rename denied", SystemCall::kRename, SystemFailure::kNoRoom, true, false, false},
      {"the name refused", SystemCall::kOpen, SystemFailure::kDenied, false, false, false},
  };
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ""));
      const Faults faults;
      const std::string dir = MakeTempDirectory();
      WriteFileBytes(dir + "/sig", "old");
      const std::uintmax_t inode = Inode(dir + "/sig");
      InjectFailure(c.call, c.failure);
      OutputFile output;
      if (!output.Create(dir + "/sig", {})) {
        EXPECT_FALSE(c.created);
      } else {
        EXPECT_TRUE(c.created);
        output.sink()->Write("new");
        EXPECT_EQ(output.Close() == OutputFile::Closed::kWritten, c.committed);
        if (c.committed) {
          EXPECT_EQ(Inode(dir + "/sig") == inode, c.in_place);
        }
      }
      EXPECT_FALSE(FailurePending(c.call) && c.call != SystemCall::kRename);
      EXPECT_EQ(ReadFileBytes(dir + "/sig"), c.committed ? "new" : "old");
      EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
    }
  }
}

// A place that refuses new files throughout: the old file is written in
// place, whole, or gets its old content back.
TEST(OutputFileTest, APlaceThatRefusesNewFilesHasTheOldWrittenInPlace) {
  for (const bool copy_fails : {false, true}) {
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "the old one");
    const std::uintmax_t inode = Inode(dir + "/sig");
    InjectFailure(SystemCall::kMakeFile, SystemFailure::kDenied);
    EXPECT_EQ(WriteOutput(dir + "/sig", "new",
                          [&] {
                            InjectFailure(SystemCall::kMakeFile, SystemFailure::kDenied);
                            if (copy_fails)
                              InjectFailure(SystemCall::kWrite, SystemFailure::kNoRoom);
                          }),
              !copy_fails);
    EXPECT_FALSE(FailurePending(SystemCall::kMakeFile));
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), copy_fails ? "the old one" : "new");
    EXPECT_EQ(Inode(dir + "/sig"), inode);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
}

// The new file's own writes fail after some bytes, or fall short: the old
// file stays.
TEST(OutputFileTest, AWriteThatFallsShortLeavesTheOldFile) {
  const std::string big(100000, 'b');
  for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{70000}}) {
    SCOPED_TRACE(room);
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    InjectRoom(SystemCall::kWrite, room);
    EXPECT_FALSE(WriteOutput(dir + "/sig", big));
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
}

// A file that the new file can't be given the attributes of keeps them by
// being written in place.
TEST(OutputFileTest, WhatTheNewFileCantCarryKeepsTheOldInPlace) {
  int met = 0;
  for (const SystemCall call :
       {SystemCall::kChangeGroup, SystemCall::kChangeMode, SystemCall::kSetAttribute}) {
    SCOPED_TRACE(static_cast<int>(call));
    const Faults faults;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    fs::permissions(dir + "/sig", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_write | fs::perms::others_write);
    SetAttribute(dir + "/sig", "user.tevra", "kept");
    const std::uintmax_t inode = Inode(dir + "/sig");
    InjectFailure(call, SystemFailure::kNotPermitted);
    EXPECT_TRUE(WriteOutput(dir + "/sig", "new"));
    if (FailurePending(call)) continue;  // this new file needed no such call
    ++met;
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    EXPECT_EQ(Inode(dir + "/sig"), inode);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
  if (met == 0) GTEST_SKIP() << "new files here are given nothing of the old one";
}

// While a run waits for the lock of a file written in place, an editor
// saves a file of its own at the name: the run looks at the name again
// under the lock and writes what it leads to then, never the file it held.
std::string saving_dir;
bool saved = false;
void SaveAsAnEditorDoes() {
  WriteFileBytes(saving_dir + "/saved", "saved");
  std::error_code error;
  fs::rename(saving_dir + "/saved", saving_dir + "/sig", error);
  saved = !error;
}

TEST(OutputFileTest, AFileWrittenInPlaceIsLookedAtAgainUnderItsLock) {
  const Faults faults;
  saving_dir = MakeTempDirectory();
  WriteFileBytes(saving_dir + "/sig", "old");
  std::error_code error;
  fs::create_hard_link(saving_dir + "/sig", saving_dir + "/twin", error);
  if (error) GTEST_SKIP() << "no hard links here";
  InjectBefore(SystemCall::kLock, SaveAsAnEditorDoes);
  const bool written = WriteOutput(saving_dir + "/sig", "new");
  if (!saved) GTEST_SKIP() << "a file open for writing can't be replaced here";
  EXPECT_TRUE(written);
  EXPECT_FALSE(FailurePending(SystemCall::kLock));
  EXPECT_EQ(ReadFileBytes(saving_dir + "/sig"), "new");
  EXPECT_EQ(ReadFileBytes(saving_dir + "/twin"), "old");
  EXPECT_EQ(fs::hard_link_count(saving_dir + "/sig"), 1u);
}

// A file appears at the name just as the new file takes it (where there was
// none), or the name the new file is given first is taken: the run decides
// again with what is there then. The file that appeared has a second link,
// so it is written in place, never replaced.
std::string appearing_dir;
void MakeAFileWithTwoLinks() {
  WriteFileBytes(appearing_dir + "/sig", "theirs");
  fs::create_hard_link(appearing_dir + "/sig", appearing_dir + "/twin");
}

TEST(OutputFileTest, AFileThatAppearsAtTheNameIsWhatCounts) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const NamedNewFiles naming(named);
    const Faults faults;
    appearing_dir = MakeTempDirectory();
    // The unnamed file is linked to the name; the named one renamed to it.
    InjectBefore(named ? SystemCall::kRename : SystemCall::kLink, MakeAFileWithTwoLinks);
    EXPECT_TRUE(WriteOutput(appearing_dir + "/sig", "new"));
    if (FailurePending(named ? SystemCall::kRename : SystemCall::kLink)) {
      ClearFailures();
      continue;  // no unnamed files here
    }
    EXPECT_EQ(ReadFileBytes(appearing_dir + "/twin"), "new");
    EXPECT_EQ(NamesIn(appearing_dir), (std::vector<std::string>{"sig", "twin"}));
  }
}

// Another run makes the file just after this one found nothing at the name
// (runs started together on a new output): this run goes on, and replaces
// it at its end.
TEST(OutputFileTest, AFileMadeJustAfterTheNameWasFoundFreeIsNoFailure) {
  const Faults faults;
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "another run's");
  InjectFailure(SystemCall::kOpen, SystemFailure::kGone);
  EXPECT_TRUE(WriteOutput(dir + "/sig", "new"));
  EXPECT_FALSE(FailurePending(SystemCall::kOpen));
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
}

// Where the file system has no rename that never replaces, a new file is
// linked to the name and its own name removed after: a crash in between
// leaves the output with a second name of the new file's pattern. The next
// run removes it and replaces the output again, rather than writing it in
// place for good; a second name of another pattern is the user's and stays.
TEST(OutputFileTest, ASecondNameACrashLeftIsRemoved) {
  // Only where new files are named from the start does a run link one.
  const NamedNewFiles naming(true);
  for (const char* second : {".sig.tevra-abc123", "twin"}) {
    SCOPED_TRACE(second);
    if (second[0] == '.' && !NewFile::LinksNewFiles()) continue;  // no run leaves one
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    std::error_code error;
    fs::create_hard_link(dir + "/sig", dir + "/" + second, error);
    if (error) GTEST_SKIP() << "no hard links here";
    const std::uintmax_t inode = Inode(dir + "/sig");
    EXPECT_TRUE(WriteOutput(dir + "/sig", "new"));
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    const bool leftover = std::string(second) != "twin";
    EXPECT_EQ(Inode(dir + "/sig") == inode, !leftover);
    const std::vector<std::string> left =
        leftover ? std::vector<std::string>{"sig"} : std::vector<std::string>{"sig", "twin"};
    EXPECT_EQ(NamesIn(dir), left);
  }
}

TEST(OutputFileTest, ANewNameTakenMeanwhileIsTriedAgain) {
  for (const bool named : {false, true}) {
    const NamedNewFiles naming(named);
    const Faults faults;
    const SystemCall call = named ? SystemCall::kMakeFile : SystemCall::kLink;
    const std::string dir = MakeTempDirectory();
    WriteFileBytes(dir + "/sig", "old");
    InjectFailure(call, SystemFailure::kTaken);
    EXPECT_TRUE(WriteOutput(dir + "/sig", "new"));
    if (!named && FailurePending(call)) continue;  // no unnamed files here
    EXPECT_FALSE(FailurePending(call));
    EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"sig"});
  }
}

}  // namespace
}  // namespace tevra
