// rand_s asks the system's random number generator.
#define _CRT_RAND_S
#include <stdlib.h>

#include "system/random_seed.h"

namespace tevra {

std::uint64_t SystemRandomBits() {
  unsigned int high = 0, low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) return 0;
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace tevra
