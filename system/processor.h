#ifndef TEVRA_SYSTEM_PROCESSOR_H_
#define TEVRA_SYSTEM_PROCESSOR_H_

#include <cstddef>

namespace tevra {

/// Text shorter than this is read without asking for vector instructions:
/// asking the processor costs a small run more than the vectors save it.
constexpr std::size_t kVectorsFrom = 4096;

/// True when this program was built with AVX2 code for this processor and
/// both the processor and the system run it (AVX2, BMI1 and POPCNT, with the
/// vector registers saved by the system); asked once, at the first call.
bool HasAvx2();

/// Lets HasAvx2 answer as the processor does (allowed, as at the start) or
/// always false, so that tests try the portable readings on long texts too.
void AllowVectors(bool allowed);

/// Turns the vectors off (see AllowVectors) while it lives, when told to.
/// For tests.
class VectorsOff {
 public:
  explicit VectorsOff(bool off = true) { AllowVectors(!off); }
  VectorsOff(const VectorsOff&) = delete;
  VectorsOff& operator=(const VectorsOff&) = delete;
  ~VectorsOff() { AllowVectors(true); }
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_PROCESSOR_H_
