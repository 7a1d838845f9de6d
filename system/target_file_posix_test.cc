#include <gtest/gtest.h>

#include <optional>

#include "system/target_file.h"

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
  EXPECT_EQ(target.ReadStart(std::uint64_t{1} << 20), std::nullopt);
}

}  // namespace
}  // namespace tevra
