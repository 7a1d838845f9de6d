/*
 * Drives InPlaceFile over real files, from opening a TargetFile through Begin, Write and Finish,
 * and reads the bytes back by name. Failures are injected between Begin and the later steps to
 * check that the old content returns, and a second open file holds the lock to make Begin give up.
 * Steps called out of order must be refused without a change of state.
 */
#include "system/in_place_file.h"

#include <gtest/gtest.h>

#include <string>

#include "system/fault_injection.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

// Writes bytes in place into path, as the run does: false when a step failed.
bool WriteInPlace(const std::string& path, const std::string& bytes) {
  TargetFile target;
  if (target.Open(path, false) != TargetFile::Found::kExisting) return false;
  InPlaceFile file;
  if (!file.Begin(&target)) return false;
  // A failed Write has already put the old content back and closed the file, so there is nothing
  // to undo here.
  if (!file.Write(bytes.data(), bytes.size())) return false;
  return file.Finish();
}

TEST(InPlaceFileTest, TheNewContentReplacesTheOldInTheSameFile) {
  // The new text has 17 bytes: over 0 or 5 old bytes it needs no trimming, while over 100000
  // Finish must cut the rest away.
  for (const std::string& old : {std::string(), std::string("short"), std::string(100000, 'o')}) {
    const std::string path = MakeTempDirectory() + "/sig";
    WriteFileBytes(path, old);
    const std::optional<FileIdentity> before = IdentityOf(path);
    EXPECT_TRUE(WriteInPlace(path, "the new signature"));
    EXPECT_EQ(ReadFileBytes(path), "the new signature");
    // An equal identity shows that the file itself was written, not replaced by another under its
    // name.
    EXPECT_EQ(IdentityOf(path), before);
  }
}

// A write, the trimming or the flush that fails puts the old content back,
// where it was small enough to keep; past the limit, as much as was kept.
TEST(InPlaceFileTest, AFailedStepPutsTheOldContentBack) {
  const std::string small = "the old signature\r\n";
  // Ten bytes more than are kept: the end can't be restored from memory, so it survives only
  // because the failed write never reaches it.
  const std::string large(InPlaceFile::kKeptLimit + 10, 'o');
  const std::string longer_new(1000, 'n');
  const struct {
    const char* what;
    SystemCall call;
    int skip;
    const std::string* old;
    const std::string* written;
  } cases[] = {
      {"the write", SystemCall::kWrite, 0, &small, &longer_new},
      {"the trimming", SystemCall::kTruncate, 0, &small, &small},
      {"the flush", SystemCall::kFlush, 0, &small, &longer_new},
      {"the write, a large file", SystemCall::kWrite, 0, &large, &longer_new},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeTempDirectory() + "/sig";
    WriteFileBytes(path, *c.old);
    TargetFile target;
    ASSERT_EQ(target.Open(path, false), TargetFile::Found::kExisting);
    InPlaceFile file;
    ASSERT_TRUE(file.Begin(&target));
    // Set only after Begin, so that the failure meets the writing and not the preparation.
    InjectFailure(c.call, SystemFailure::kNoRoom, c.skip);
    // &small serves as a mark for the 3 bytes "new": shorter than the 19 old ones, they make
    // Finish trim. The 1000 bytes of longer_new skip the trimming, so that case gets as far as the
    // flush.
    const std::string bytes = c.written == &small ? std::string("new") : *c.written;
    const bool written = file.Write(bytes.data(), bytes.size()) && file.Finish();
    ClearFailures();
    EXPECT_FALSE(written);
    EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
    EXPECT_EQ(ReadFileBytes(path), *c.old);
  }
}

// Another writer's lock held past the wait ends the writing before anything
// is written.
TEST(InPlaceFileTest, ALockHeldPastTheWaitWritesNothing) {
  const std::string path = MakeTempDirectory() + "/sig";
  WriteFileBytes(path, "old");
  File other;
  bool writable = false;
  ASSERT_EQ(OpenForUpdate(path, &other, &writable), OpenStatus::kOpened);
  // Declared after other, so it is destroyed first, before the file it locks.
  FileLock held;
  ASSERT_TRUE(held.Lock(other.get(), std::chrono::milliseconds(0)));
  TargetFile target;
  ASSERT_EQ(target.Open(path, false), TargetFile::Found::kExisting);
  InPlaceFile file;
  // A short wait in place of the default of ten seconds, which the test would otherwise sit
  // through.
  EXPECT_FALSE(file.Begin(&target, std::chrono::milliseconds(30)));
  EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
  EXPECT_FALSE(file.Write("new", 3));
  EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST(InPlaceFileTest, EachStepNeedsItsState) {
  InPlaceFile file;
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Finish());
  TargetFile absent;
  absent.Open(MakeTempDirectory() + "/none", false);
  // Begin turns the target down by what it found, before it takes or locks a file.
  EXPECT_FALSE(file.Begin(&absent));
  EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
}

}  // namespace
}  // namespace tevra
