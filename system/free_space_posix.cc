/*
 * Turns the block counts of fstatvfs into bytes, widened to 64 bits before multiplying so large
 * disks don't overflow.
 */
#include <sys/statvfs.h>

#include "system/free_space.h"

namespace tevra {

std::optional<SpaceFacts> SpaceFactsOf(std::FILE* file) {
  struct statvfs info {};
  if (fstatvfs(fileno(file), &info) != 0) return std::nullopt;
  return SpaceFacts{std::uint64_t{info.f_blocks} * info.f_frsize,
                    std::uint64_t{info.f_bavail} * info.f_frsize};
}

}  // namespace tevra
