#ifndef TEVRA_TEXT_VECTOR_SUPPORT_H_
#define TEVRA_TEXT_VECTOR_SUPPORT_H_

#include <cstddef>

namespace tevra {

/// Text shorter than this is read without asking for vector instructions:
/// asking the processor costs a small run more than the vectors save it.
constexpr std::size_t kVectorsFrom = 4096;

// Compiles a function for AVX2 (with BMI1 and POPCNT): call it only where
// HasAvx2() is true. Elsewhere, and in builds without that code, nothing.
#if defined(TEVRA_X86_64_VECTORS)
#define TEVRA_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define TEVRA_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TEVRA_AVX2
#define TEVRA_ALWAYS_INLINE inline
#endif

/// True when this program was built with AVX2 code for this processor and
/// both the processor and the system run it (AVX2, BMI1 and POPCNT, with the
/// vector registers saved by the system); asked once, at the first call.
bool HasAvx2();

}  // namespace tevra

#endif  // TEVRA_TEXT_VECTOR_SUPPORT_H_
