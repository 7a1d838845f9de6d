#include "system/random_seed.h"

#include <chrono>
#include <random>

namespace tevra {

std::uint64_t RandomSeed() {
  std::uint64_t seed = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // Some systems have no random device and say so by throwing; the clock
  // alone still seeds every run differently.
  try {
    std::random_device device;
    seed ^= (static_cast<std::uint64_t>(device()) << 32) | device();
  } catch (...) {
  }
  return seed;
}

}  // namespace tevra
