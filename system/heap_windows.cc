#include "system/heap.h"

namespace tevra {

void PrepareHeap() {}

}  // namespace tevra
