#ifndef TEVRA_SYSTEM_RANDOM_SEED_H_
#define TEVRA_SYSTEM_RANDOM_SEED_H_

#include <cstdint>

namespace tevra {

/// Returns random bits from the system's random bytes (the high-resolution
/// clock where there are none) mixed with a count of the calls, so that two
/// runs started together, and two calls in one run, differ: the seed of the
/// run's draw, and the names of new files.
std::uint64_t RandomSeed();

/// Random bits that the system hands the program without a device to open:
/// on Linux those the kernel gives every process at its start, elsewhere
/// the system's random call; 0 where there are none.
std::uint64_t SystemRandomBits();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_RANDOM_SEED_H_
