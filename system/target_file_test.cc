#include "system/target_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "system/fault_injection.h"
#include "testing/files.h"
#include "testing/special_files.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

using Found = TargetFile::Found;

// What opening a name finds, and what it then tells of the file and its
// place; nothing is made or changed by looking.
TEST(TargetFileTest, TellsWhatANameLeadsToNow) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/plain", "12345");
  std::error_code error;
  fs::create_hard_link(dir + "/plain", dir + "/twin", error);
  const bool links = !error;
  fs::create_symlink("plain", dir + "/link", error);
  const bool symlinks = !error;
  fs::create_symlink("nothing", dir + "/dangling", error);
  const struct {
    std::string name;
    Found found;
    bool regular;
    bool place_open;
    bool through_link;
    bool needs_symlinks;
  } cases[] = {
      {"plain", Found::kExisting, true, true, false, false},
      {"link", Found::kExisting, true, true, false, true},
      {"absent", Found::kAbsent, false, true, false, false},
      {"dangling", Found::kAbsent, false, false, true, true},
      {"", Found::kRefused, false, false, false, false},
      {"no/such/dir", Found::kRefused, false, false, false, false},
      {"plain/below", Found::kRefused, false, false, false, false},
      {"with\ttab", Found::kRefused, false, false, false, false},
  };
  for (const auto& c : cases) {
    if (c.needs_symlinks && !symlinks) continue;
    SCOPED_TRACE(c.name);
    TargetFile target;
    // An empty name stands for the directory itself.
    EXPECT_EQ(target.Open(c.name.empty() ? dir : dir + "/" + c.name, false), c.found);
    EXPECT_EQ(target.regular(), c.regular);
    // Where a link to nothing leads is this system's to tell, or not.
    if (!c.through_link) {
      EXPECT_EQ(target.place_open(), c.place_open);
    }
    if (c.found != Found::kRefused) {
      EXPECT_EQ(target.through_link(), c.through_link);
    }
    if (c.found == Found::kExisting) {
      EXPECT_EQ(target.identity(), IdentityOf(dir + "/plain"));
      EXPECT_EQ(target.size(), 5u);
      EXPECT_EQ(target.links(), links ? 2u : 1u);
      const std::optional<TargetFile::Start> start = target.ReadStart(3);
      ASSERT_TRUE(start);
      EXPECT_EQ(start->bytes, "123");
      EXPECT_EQ(start->size, 5u);
    }
    target.Close();
    EXPECT_EQ(target.found(), Found::kClosed);
  }
  EXPECT_EQ(ReadFileBytes(dir + "/plain"), "12345");
  EXPECT_FALSE(fs::exists(dir + "/absent"));
}

// A link to nothing: the file it leads to is made through the system, and
// is the run's to remove until it is kept.
TEST(TargetFileTest, AFileMadeThroughALinkGoesUnlessKept) {
  const std::string dir = MakeTempDirectory();
  std::error_code error;
  fs::create_symlink("made", dir + "/link", error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  for (const bool kept : {false, true}) {
    TargetFile target;
    ASSERT_EQ(target.Open(dir + "/link", false), Found::kAbsent);
    ASSERT_EQ(target.MakeThroughLink(), TargetFile::Made::kMade);
    EXPECT_EQ(target.found(), Found::kExisting);
    EXPECT_TRUE(target.made());
    EXPECT_TRUE(fs::exists(dir + "/made"));
    if (kept) target.KeepMade();
    target.Close();
    EXPECT_EQ(fs::exists(dir + "/made"), kept);
  }
}

// A step out of turn is told apart from anything the system can answer,
// and changes nothing.
TEST(TargetFileTest, EachStepNeedsItsState) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  TargetFile target;
  EXPECT_EQ(target.TakeForWriting(), std::nullopt);
  EXPECT_EQ(target.MakeThroughLink(), TargetFile::Made::kMisused);
  EXPECT_FALSE(target.place_open());
  ASSERT_EQ(target.Open(dir + "/absent", false), Found::kAbsent);
  EXPECT_EQ(target.MakeThroughLink(), TargetFile::Made::kMisused);
  EXPECT_EQ(target.TakeForWriting(), std::nullopt);
  EXPECT_EQ(target.ReadStart(16), std::nullopt);
  EXPECT_EQ(target.OwnDescriptor(), -1);
  EXPECT_EQ(target.old_facts().descriptor, -1);
  EXPECT_FALSE(target.LeadsThereStill());
  EXPECT_FALSE(fs::exists(dir + "/absent"));
  ASSERT_EQ(target.Open(dir + "/sig", false), Found::kExisting);
  EXPECT_EQ(target.MakeThroughLink(), TargetFile::Made::kMisused);
  std::optional<File> taken = target.TakeForWriting();
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(taken->get(), nullptr);
  EXPECT_EQ(target.TakeForWriting(), std::nullopt);
  EXPECT_EQ(target.found(), Found::kExisting);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "old");
}

// The name changes between the open of the file and the look at its place
// (another run's replacement just then): the place found holds another
// file, and is not taken for the place of the file opened.
std::string changing_dir;
void ReplaceTheFile() {
  WriteFileBytes(changing_dir + "/other", "other");
  fs::rename(changing_dir + "/other", changing_dir + "/sig");
}

TEST(TargetFileTest, APlaceThatNoLongerHoldsTheFileOpenedIsNotKnown) {
  changing_dir = MakeTempDirectory();
  WriteFileBytes(changing_dir + "/sig", "old");
  const std::optional<FileIdentity> opened = IdentityOf(changing_dir + "/sig");
  InjectBefore(SystemCall::kLookUp, ReplaceTheFile);
  TargetFile target;
  const Found found = target.Open(changing_dir + "/sig", false);
  const bool met = !FailurePending(SystemCall::kLookUp);
  ClearFailures();
  if (!met) GTEST_SKIP() << "this system finds the place without looking up names";
  EXPECT_EQ(found, Found::kExisting);
  EXPECT_EQ(target.identity(), opened);
  EXPECT_FALSE(target.place_open());
}

// A FIFO that the kernel lets this user open only as if to make it (another
// user's in a shared sticky directory: fs.protected_fifos) is refused at
// once, not after its reader came: the open the kernel checks comes before
// any wait. The refusal is the fault seam's, on the second open.
TEST(TargetFileTest, AFifoTheSystemRefusesIsRefusedBeforeAnyWait) {
  const std::string fifo = MakeTempDirectory() + "/fifo";
  if (!MakeFifo(fifo)) GTEST_SKIP() << "no FIFOs here";
  InjectFailure(SystemCall::kOpen, SystemFailure::kDenied, 1);
  // A reader that comes late: without it a wait before the refusal would
  // never end.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::FILE* read_end = std::fopen(fifo.c_str(), "rb");
    if (read_end != nullptr) std::fclose(read_end);
  });
  TargetFile target;
  const auto start = std::chrono::steady_clock::now();
  const Found found = target.Open(fifo, true);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool met = !FailurePending(SystemCall::kOpen);
  ClearFailures();
  // Let the late reader in, should it still wait for a writer.
  std::FILE* write_end = found == Found::kRefused ? std::fopen(fifo.c_str(), "wb") : nullptr;
  reader.join();
  if (write_end != nullptr) std::fclose(write_end);
  EXPECT_EQ(found, Found::kRefused);
  EXPECT_TRUE(met);
  EXPECT_LT(took, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace tevra
