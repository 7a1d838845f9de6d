#include "system/processor.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

namespace tevra {
namespace {

std::atomic<bool> vectors_allowed{true};

bool AskProcessor() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool popcnt = (ecx & bit_POPCNT) != 0;
  // The system must save the vector registers (XSAVE enabled, and both the
  // SSE and the AVX state in XCR0) for AVX to be usable at all.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0 || !popcnt) return false;
  std::uint32_t xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6u) != 6u) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0;
}

}  // namespace

bool HasAvx2() {
  static const bool has = AskProcessor();
  return has && vectors_allowed.load(std::memory_order_relaxed);
}

void AllowVectors(bool allowed) { vectors_allowed.store(allowed); }

}  // namespace tevra
