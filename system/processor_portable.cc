/*
 * Answers that there are no vectors, whatever AllowVectors was told.
 */
#include "system/processor.h"

namespace tevra {

bool HasAvx2() { return false; }

void AllowVectors(bool) {}

}  // namespace tevra
