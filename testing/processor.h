#ifndef TEVRA_TESTING_PROCESSOR_H_
#define TEVRA_TESTING_PROCESSOR_H_

namespace tevra {

/// What the compiler's own survey of the processor says of AVX2, BMI1 and
/// POPCNT together; false where the program has no AVX2 code.
bool CompilerSaysAvx2();

}  // namespace tevra

#endif  // TEVRA_TESTING_PROCESSOR_H_
