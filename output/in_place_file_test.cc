#include "output/in_place_file.h"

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
  return file.Begin(&target, bytes.size()) == InPlaceFile::Step::kDone &&
         file.Write(bytes.data(), bytes.size()) == InPlaceFile::Step::kDone &&
         file.Finish() == InPlaceFile::Step::kDone;
}

TEST(InPlaceFileTest, TheNewContentReplacesTheOldInTheSameFile) {
  for (const std::string& old : {std::string(), std::string("short"), std::string(100000, 'o')}) {
    const std::string path = MakeTempDirectory() + "/sig";
    WriteFileBytes(path, old);
    const std::optional<FileIdentity> before = IdentityOf(path);
    EXPECT_TRUE(WriteInPlace(path, "the new signature"));
    EXPECT_EQ(ReadFileBytes(path), "the new signature");
    EXPECT_EQ(IdentityOf(path), before);
  }
}

// A write, the trimming or the flush that fails puts the old content back,
// whole: of 1 MiB (1,048,576 bytes) at most, which is all kept.
TEST(InPlaceFileTest, AFailedStepPutsTheOldContentBack) {
  const std::string small = "the old signature\r\n";
  const std::string largest = std::string(1048575, 'o') + "!";
  const std::string longer_new(1000, 'n');
  const std::string shorter_new = "new";
  const struct {
    const char* what;
    SystemCall call;
    const std::string* old;
    const std::string* written;
  } cases[] = {
      {"the write", SystemCall::kWrite, &small, &longer_new},
      {"the trimming", SystemCall::kTruncate, &small, &shorter_new},
      {"the flush", SystemCall::kFlush, &small, &longer_new},
      {"the write, the largest file kept", SystemCall::kWrite, &largest, &longer_new},
      {"the flush after the trimming, the largest file kept", SystemCall::kFlush, &largest,
       &shorter_new},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeTempDirectory() + "/sig";
    WriteFileBytes(path, *c.old);
    TargetFile target;
    ASSERT_EQ(target.Open(path, false), TargetFile::Found::kExisting);
    InPlaceFile file;
    ASSERT_EQ(file.Begin(&target, c.written->size()), InPlaceFile::Step::kDone);
    InjectFailure(c.call, SystemFailure::kNoRoom);
    const InPlaceFile::Step written = file.Write(c.written->data(), c.written->size());
    const InPlaceFile::Step finished =
        written == InPlaceFile::Step::kDone ? file.Finish() : InPlaceFile::Step::kFailed;
    ClearFailures();
    EXPECT_EQ(finished, InPlaceFile::Step::kFailed);
    EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
    EXPECT_TRUE(ReadFileBytes(path) == *c.old);
  }
}

// A write that could not be taken back is not begun: an old content over
// 1 MiB or over the file-size limit (the end a shorter one cuts off could
// not be written again), or a file system without the room to write the new
// content and put the old back (on a copy-on-write one every write takes
// new room).
TEST(InPlaceFileTest, WhatCouldNotBeTakenBackIsNotBegun) {
  const std::string over(1048577, 'o');
  const std::string small = "the old signature\r\n";
  const std::string longer = "a new signature, longer than the old";
  const std::string shorter = "new";
  const struct {
    const char* what;
    const std::string* old;
    std::uint64_t room;   // left for writes; 0: as much as there is
    std::uint64_t limit;  // the file-size limit; 0: none
    const std::string* written;
  } cases[] = {
      {"an old content over 1 MiB", &over, 0, 0, &longer},
      {"a nearly full copy-on-write disk", &small, 5, 0, &longer},
      {"room for the new content only", &small, 40, 0, &longer},
      {"an old content over the file-size limit", &small, 0, 10, &shorter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeTempDirectory() + "/sig";
    WriteFileBytes(path, *c.old);
    TargetFile target;
    ASSERT_EQ(target.Open(path, false), TargetFile::Found::kExisting);
    if (c.room != 0) InjectRoom(SystemCall::kWrite, c.room);
    if (c.limit != 0) InjectFileSizeLimit(c.limit);
    InPlaceFile file;
    const std::string& bytes = *c.written;
    const bool written = file.Begin(&target, bytes.size()) == InPlaceFile::Step::kDone &&
                         file.Write(bytes.data(), bytes.size()) == InPlaceFile::Step::kDone &&
                         file.Finish() == InPlaceFile::Step::kDone;
    ClearFailures();
    EXPECT_FALSE(written);
    EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
    EXPECT_TRUE(ReadFileBytes(path) == *c.old);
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
  FileLock held;
  ASSERT_TRUE(held.Lock(other.get(), std::chrono::milliseconds(0)));
  TargetFile target;
  ASSERT_EQ(target.Open(path, false), TargetFile::Found::kExisting);
  InPlaceFile file;
  EXPECT_EQ(file.Begin(&target, 3, std::chrono::milliseconds(30)), InPlaceFile::Step::kFailed);
  EXPECT_EQ(file.why(), "another run held its lock for 30 milliseconds");
  EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
  EXPECT_EQ(file.Write("new", 3), InPlaceFile::Step::kMisused);
  EXPECT_EQ(ReadFileBytes(path), "old");
}

// A step out of turn, or a target that holds no file to take, is told
// apart from anything the system can answer, and changes nothing.
TEST(InPlaceFileTest, EachStepNeedsItsState) {
  using Step = InPlaceFile::Step;
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  InPlaceFile file;
  EXPECT_EQ(file.Write("x", 1), Step::kMisused);
  EXPECT_EQ(file.Finish(), Step::kMisused);
  TargetFile absent;
  absent.Open(dir + "/none", false);
  EXPECT_EQ(file.Begin(&absent, 0), Step::kMisused);
  TargetFile taken;
  ASSERT_EQ(taken.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  ASSERT_TRUE(taken.TakeForWriting().has_value());
  EXPECT_EQ(file.Begin(&taken, 3), Step::kMisused);
  EXPECT_EQ(file.state(), InPlaceFile::State::kIdle);
  TargetFile target;
  ASSERT_EQ(target.Open(dir + "/sig", false), TargetFile::Found::kExisting);
  ASSERT_EQ(file.Begin(&target, 3), Step::kDone);
  EXPECT_EQ(file.Begin(&target, 3), Step::kMisused);
  ASSERT_EQ(file.Write("new", 3), Step::kDone);
  ASSERT_EQ(file.Finish(), Step::kDone);
  EXPECT_EQ(file.Write("x", 1), Step::kMisused);
  EXPECT_EQ(file.Finish(), Step::kMisused);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "new");
}

}  // namespace
}  // namespace tevra
