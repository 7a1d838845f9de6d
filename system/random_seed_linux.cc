#include <sys/auxv.h>

#include <cstring>

#include "system/random_seed.h"

namespace tevra {

// The kernel puts 16 random bytes beside every new process; reading them
// costs no system call and no processor survey.
std::uint64_t SystemRandomBits() {
  const unsigned long address = getauxval(AT_RANDOM);
  if (address == 0) return 0;
  unsigned char bytes[16];
  std::memcpy(bytes, reinterpret_cast<const void*>(address),  // NOLINT(performance-no-int-to-ptr)
              sizeof bytes);
  std::uint64_t first = 0, second = 0;
  std::memcpy(&first, bytes, sizeof first);
  std::memcpy(&second, bytes + 8, sizeof second);
  return first ^ (second * 0x9E3779B97F4A7C15u);
}

}  // namespace tevra
