/*
 * Asks the compiler's built-in checks; one missing feature gives false.
 */
#include "testing/processor.h"

namespace tevra {

bool CompilerSaysAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}

}  // namespace tevra
