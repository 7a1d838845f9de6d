// The write path under the crash fake: what a power cut would leave at each
// point of a run, by what its flushes made durable.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/in_place_file.h"
#include "output/output_file.h"
#include "output/output_file_test_util.h"
#include "system/fault_injection.h"
#include "system/file.h"
#include "system/file_identity.h"
#include "system/native_identity_posix.h"
#include "system/new_file.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {

namespace fs = std::filesystem;

std::optional<FileIdentity> DirectoryIdentity(const std::string& path) { return IdentityOf(path); }

std::optional<FileIdentity> RegularFileIdentity(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return IdentityOfStat(info);
}

std::optional<FlushSubject> SubjectOfFlush(std::intptr_t subject) {
  const int fd = static_cast<int>(subject);
  struct stat info {};
  fstat(fd, &info);
  FlushSubject flushed;
  flushed.identity = IdentityOfStat(info);
  flushed.directory = S_ISDIR(info.st_mode);
  if (S_ISREG(info.st_mode)) {
    // A file open only to be written is read through a descriptor of its own.
    const int reading = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    const ssize_t got = pread(reading, bytes.data(), bytes.size(), 0);
    if (reading != -1) close(reading);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    flushed.content = std::move(bytes);
  }
  return flushed;
}

namespace {

// The fake itself: a new file renamed over the old one without its data
// flushed leaves an empty file after a power cut once the name is flushed;
// one whose name is not flushed leaves the old.
TEST(CrashFakeTest, DropsWhatWasNotFlushed) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  CrashFake fake(dir);
  WriteFileBytes(dir + "/new", "new");
  fs::rename(dir + "/new", dir + "/sig");
  EXPECT_EQ(fake.After("sig"), std::optional<std::string>("old"));
  ASSERT_EQ(FlushDirectoryOf(dir + "/sig"), DirectoryFlush::kFlushed);
  EXPECT_EQ(fake.After("sig"), std::optional<std::string>(""));
}

// At every point of a run a power cut leaves the old signature or the new
// one, whole, and after the run ended well, the new one: replaced by a new
// file (unnamed, or named from the start), made where there was none, or
// written in place (a file of two links).
TEST(OutputFileCrashTest, APowerCutLeavesTheOldOrTheNewWholeAndAfterTheRunTheNew) {
  const struct {
    const char* what;
    bool named;
    const char* old;  // null: no file there
    bool second_link;
  } cases[] = {
      {"replaced by an unnamed new file", false, "the old one\r\n", false},
      {"replaced by a new file named from the start", true, "the old one\r\n", false},
      {"made where there was none", false, nullptr, false},
      {"made where there was none, named from the start", true, nullptr, false},
      {"written in place", false, "the old signature, longer\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedNewFiles naming(c.named);
    ExpectAPowerCutToLeaveTheOldOrTheNew(c.old, c.second_link);
  }
}

// Writes a signature into output, held in memory, with room for 64 MiB
// more than the process has, and ends the process: 0 when the write failed
// and left the file at path as it was.
[[noreturn]] void FillMemoryAndExit(OutputFile* output, const std::string& path) {
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(3);
  std::fclose(statm);
  const rlimit room{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20),
                    RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &room) != 0) std::_Exit(4);
  const std::string block(std::size_t{1} << 20, 'z');
  for (int i = 0; i < 1024 && !output->sink()->failed(); ++i) output->sink()->Write(block);
  const bool failed = output->Close() == OutputFile::Closed::kFailed &&
                      output->causes().size() == 1 &&
                      output->causes()[0].what ==
                          "could not be written whole: it is too large to be held in memory: the "
                          "old one is kept";
  std::_Exit(failed && ReadFileBytes(path) == "the old one" ? 0 : 1);
}

// A signature held in memory for a file written in place (its folder
// refuses new files) that memory can't hold, a huge include say, fails as a
// full disk does: the old signature stays, and the run does not end.
TEST(OutputFilePosixTest, ASignatureThatMemoryCantHoldIsAFailedWrite) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer ends the program when memory is short";
#endif
#endif
  const std::string path = MakeTempDirectory() + "/sig";
  WriteFileBytes(path, "the old one");
  InjectFailure(SystemCall::kMakeFile, SystemFailure::kDenied);
  OutputFile output;
  ASSERT_TRUE(output.Create(path, {}));
  EXPECT_EXIT(FillMemoryAndExit(&output, path), testing::ExitedWithCode(0), "");
  ClearFailures();
}

// Where the system makes unnamed files, no run links a new file to a second
// name: a file of two links there is not looked for in its whole folder
// (a crowded home folder), it is written in place under both names.
TEST(OutputFilePosixTest, WhereNewFilesAreUnnamedNoSecondNameIsLookedFor) {
  const std::string dir = MakeTempDirectory();
  const int unnamed = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed == -1) GTEST_SKIP() << "no unnamed files here";
  close(unnamed);
  WriteFileBytes(dir + "/sig", "old");
  std::error_code error;
  fs::create_hard_link(dir + "/sig", dir + "/.sig.tevra-abc123", error);
  ASSERT_FALSE(error);
  OutputFile output;
  ASSERT_TRUE(output.Create(dir + "/sig", {}));
  output.sink()->Write("new");
  EXPECT_EQ(output.Close(), OutputFile::Closed::kWritten);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
  EXPECT_EQ(ReadFileBytes(dir + "/.sig.tevra-abc123"), "new");
}

// Sets or clears the append-only attribute of path (root's right): false
// where the file system keeps none.
bool MakeAppendOnly(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// The descriptor the run opened at the start may still write a file made
// append-only since; the end must not take that as leave to: a new open
// of the name is refused, and so is the run, its bytes never written there.
TEST(OutputFilePosixTest, AFileMadeAppendOnlyWhileTheRunWritesIsNotWritten) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old signature, longer than the new");
  OutputFile output;
  ASSERT_TRUE(output.Create(dir + "/sig", {}));
  output.sink()->Write("new");
  ASSERT_TRUE(output.sink()->Flush());
  if (!MakeAppendOnly(dir + "/sig", true)) GTEST_SKIP() << "no append-only files here";
  InjectFailure(SystemCall::kWrite, SystemFailure::kInputOutput);
  const OutputFile::Closed closed = output.Close();
  const bool written = FailurePending(SystemCall::kWrite);
  ClearFailures();
  MakeAppendOnly(dir + "/sig", false);
  EXPECT_EQ(closed, OutputFile::Closed::kFailed);
  EXPECT_TRUE(written) << "a write was made into the file";
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old signature, longer than the new");
}

// A file that reads otherwise than its size says (proc's, sysfs's) is not
// written in place, and the run says so, not what some earlier call met.
TEST(InPlaceFilePosixTest, AFileNotAsLargeAsItReadsIsRefusedForWhatItIs) {
  TargetFile target;
  if (target.Open("/proc/self/comm", false) != TargetFile::Found::kExisting || !target.regular()) {
    GTEST_SKIP() << "no proc here";
  }
  errno = EPERM;
  InPlaceFile file;
  EXPECT_EQ(file.Begin(&target, 3), InPlaceFile::Step::kFailed);
  EXPECT_EQ(file.why(), "its old content can't be read: it does not read as its size says");
}

}  // namespace
}  // namespace tevra
