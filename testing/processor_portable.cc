/*
 * Answers with a constant, without asking the processor anything.
 */
#include "testing/processor.h"

namespace tevra {

bool CompilerSaysAvx2() { return false; }

}  // namespace tevra
