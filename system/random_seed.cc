#include "system/random_seed.h"

#include <atomic>
#include <chrono>

namespace tevra {

// The system's random bytes, and the clock should they be missing, through
// a mixing step that makes every bit of the seed depend on all of them. The
// clock is read only then: the random bytes differ from run to run already,
// and the first reading of the clock costs a run a page fault.
std::uint64_t RandomSeed() {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t seed = SystemRandomBits();
  if (seed == 0) {
    seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
  seed ^= ++calls * 0x9E3779B97F4A7C15u;
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9u;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBu;
  return seed ^ (seed >> 31);
}

}  // namespace tevra
