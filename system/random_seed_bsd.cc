/*
 * Fills all 64 bits from arc4random_buf, which reports no failure.
 */
#include <cstdlib>

#include "system/random_seed.h"

namespace tevra {

std::uint64_t SystemRandomBits() {
  std::uint64_t bits = 0;
  arc4random_buf(&bits, sizeof bits);
  return bits;
}

}  // namespace tevra
