#include <gtest/gtest.h>

#include <cstdio>

#include "system/free_space.h"

namespace tevra {
namespace {

// A file system that counts no blocks (ramfs, a tmpfs of no set size, proc,
// many FUSE ones) answers that none are free: it can't tell its room, and a
// file there must not be taken for one on a full disk.
TEST(FreeSpacePosixTest, AFileSystemThatCountsNoBlocksCantTellItsRoom) {
  std::FILE* file = std::fopen("/proc/self/status", "rb");
  if (file == nullptr) GTEST_SKIP() << "no proc here";
  EXPECT_EQ(FreeSpaceOf(file), std::nullopt);
  std::fclose(file);
}

}  // namespace
}  // namespace tevra
