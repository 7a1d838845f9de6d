#include "system/free_space.h"

#include <gtest/gtest.h>

#include "system/fault_injection.h"

namespace tevra {
namespace {

// A file system that counts no blocks can't tell its room, and a file there
// must not be taken for one on a full disk; any other tells what is left,
// no more than a test left for writes.
TEST(FreeSpaceTest, TheRoomIsWhatAFileSystemThatCountsBlocksLeaves) {
  const struct {
    SpaceFacts facts;
    std::optional<std::uint64_t> injected;  // the room a test leaves
    std::optional<std::uint64_t> room;
  } cases[] = {
      {{0, 0}, std::nullopt, std::nullopt}, {{0, 4096}, std::nullopt, std::nullopt},
      {{1 << 20, 0}, std::nullopt, 0},      {{1 << 20, 4096}, std::nullopt, 4096},
      {{1 << 20, 4096}, 100, 100},          {{0, 4096}, 100, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.injected) InjectRoom(SystemCall::kWrite, *c.injected);
    EXPECT_EQ(RoomOf(c.facts), c.room) << c.facts.total << " " << c.facts.available;
    ClearFailures();
  }
}

}  // namespace
}  // namespace tevra
