#ifndef TEVRA_TEXT_VECTOR_SUPPORT_H_
#define TEVRA_TEXT_VECTOR_SUPPORT_H_

#include <cstddef>

namespace tevra {

/// Text shorter than this is read without asking for vector instructions:
/// asking the processor costs a small run more than the vectors save it.
constexpr std::size_t kVectorsFrom = 4096;

// TEVRA_AVX2 compiles a function for AVX2 (with BMI1 and POPCNT), to be
// called only where HasAvx2() is true, and TEVRA_ALWAYS_INLINE makes a
// function part of each that calls it; the build defines both for the
// processor (as nothing and as inline where there are no such vectors).

/// True when this program was built with AVX2 code for this processor and
/// both the processor and the system run it (AVX2, BMI1 and POPCNT, with the
/// vector registers saved by the system); asked once, at the first call.
bool HasAvx2();

/// Lets HasAvx2 answer as the processor does (allowed, as at the start) or
/// always false, so that tests try the portable readings on long texts too.
void AllowVectors(bool allowed);

}  // namespace tevra

#endif  // TEVRA_TEXT_VECTOR_SUPPORT_H_
