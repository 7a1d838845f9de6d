#ifndef TEVRA_SYSTEM_FREE_SPACE_H_
#define TEVRA_SYSTEM_FREE_SPACE_H_

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tevra {

/// The bytes that this user may still put on the file system of the open
/// file (through the fault seam: no more than the room a test left for
/// writes); nothing when the system can't tell (a file system that counts
/// no blocks).
std::optional<std::uint64_t> FreeSpaceOf(std::FILE* file);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FREE_SPACE_H_
