#include <sys/statvfs.h>

#include "system/fault_injection.h"
#include "system/free_space.h"

namespace tevra {

std::optional<std::uint64_t> FreeSpaceOf(std::FILE* file) {
  struct statvfs info {};
  if (fstatvfs(fileno(file), &info) != 0) return std::nullopt;
  return RoomLeft(SystemCall::kWrite, std::uint64_t{info.f_bavail} * info.f_frsize);
}

}  // namespace tevra
