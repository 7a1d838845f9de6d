/*
 * Takes an open file's space facts and caps the available bytes; a total of 0 gives nothing, not
 * zero room.
 */
#include "system/free_space.h"

#include "system/fault_injection.h"

namespace tevra {

std::optional<std::uint64_t> RoomOf(const SpaceFacts& facts) {
  if (facts.total == 0) return std::nullopt;
  return RoomLeft(SystemCall::kWrite, facts.available);
}

std::optional<std::uint64_t> FreeSpaceOf(std::FILE* file) {
  const std::optional<SpaceFacts> facts = SpaceFactsOf(file);
  return facts ? RoomOf(*facts) : std::nullopt;
}

}  // namespace tevra
