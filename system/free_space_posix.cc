#include <sys/statvfs.h>

#include "system/fault_injection.h"
#include "system/free_space.h"

namespace tevra {

// A file system that counts no blocks at all (ramfs, a tmpfs of no set
// size, many FUSE ones) tells none free, whatever it holds.
std::optional<std::uint64_t> FreeSpaceOf(std::FILE* file) {
  struct statvfs info {};
  if (fstatvfs(fileno(file), &info) != 0 || info.f_blocks == 0) return std::nullopt;
  return RoomLeft(SystemCall::kWrite, std::uint64_t{info.f_bavail} * info.f_frsize);
}

}  // namespace tevra
