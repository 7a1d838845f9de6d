#ifndef TEVRA_SYSTEM_FREE_SPACE_H_
#define TEVRA_SYSTEM_FREE_SPACE_H_

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tevra {

/// What the system tells of the room of a file system: the bytes it holds
/// in all (0 where it counts no blocks), and those this user may still put
/// there.
struct SpaceFacts {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};

/// What the system tells of the room of the open file's file system;
/// nothing when it refuses.
std::optional<SpaceFacts> SpaceFactsOf(std::FILE* file);

/// The room facts tell (through the fault seam: no more than the room a
/// test left for writes); nothing where the file system counts no blocks
/// at all (ramfs, a tmpfs of no set size, many FUSE ones), which tells
/// none free whatever it holds.
std::optional<std::uint64_t> RoomOf(const SpaceFacts& facts);

/// The bytes that this user may still put on the file system of the open
/// file, as RoomOf tells them; nothing when the system can't tell.
std::optional<std::uint64_t> FreeSpaceOf(std::FILE* file);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FREE_SPACE_H_
