#ifndef TEVRA_SYSTEM_RANDOM_SEED_H_
#define TEVRA_SYSTEM_RANDOM_SEED_H_

#include <cstdint>

namespace tevra {

/// Returns a seed for the run's draw from the high-resolution clock (mixed
/// with the system's random device where it has one), so that two runs in
/// the same second draw independently.
std::uint64_t RandomSeed();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_RANDOM_SEED_H_
