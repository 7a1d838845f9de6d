/*
 * Answers for builds without vector code: HasAvx2 is always false, so AllowVectors has nothing to
 * switch.
 */
#include "text/vector_support.h"

namespace tevra {

bool HasAvx2() { return false; }

void AllowVectors(bool) {}

}  // namespace tevra
