#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "system/fault_injection.h"
#include "system/target_file.h"
#include "testing/files.h"

namespace tevra {
namespace {

// A file whose size tells nothing of what it reads (proc's and sysfs's,
// whose size is 0 or a page) has no start to keep: what was read of it
// would not put it back.
TEST(TargetFilePosixTest, AFileThatReadsMoreThanItsSizeHasNoStart) {
  TargetFile target;
  if (target.Open("/proc/self/comm", false) != TargetFile::Found::kExisting || !target.regular()) {
    GTEST_SKIP() << "no proc here";
  }
  const std::optional<TargetFile::Start> start = target.ReadStart(std::uint64_t{1} << 20);
  ASSERT_TRUE(start);
  EXPECT_FALSE(start->as_sized);
}

std::string planted_link;    // where PlantLink puts another user's link
std::string planted_target;  // and what it leads to

void PlantLink() {
  if (symlink(planted_target.c_str(), planted_link.c_str()) != 0 ||
      lchown(planted_link.c_str(), 54321, 54321) != 0) {
    ADD_FAILURE() << "the link could not be planted";
  }
}

// A link that another user plants in a shared sticky directory just after
// the system found nothing at the name is refused as the system refuses it
// (fs.protected_symlinks): the run never makes a file where it leads.
TEST(TargetFilePosixTest, ALinkPlantedByAnotherUserMeanwhileIsNotFollowed) {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  char on = 0;
  if (geteuid() != 0 || !(setting >> on) || on != '1') {
    GTEST_SKIP() << "needs root and fs.protected_symlinks";
  }
  const std::string dir = MakeTempDirectory();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
  ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
  planted_link = dir + "/shared/sig";
  planted_target = dir + "/elsewhere/new";
  InjectBefore(SystemCall::kLookUp, PlantLink);
  TargetFile target;
  EXPECT_EQ(target.Open(planted_link, false), TargetFile::Found::kRefused);
  ClearFailures();
}

}  // namespace
}  // namespace tevra
