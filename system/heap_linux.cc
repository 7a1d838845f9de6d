#include <malloc.h>

#include "system/heap.h"

namespace tevra {

// A run holds a few blocks of 64 KiB at most at once (the reader's, the
// settings', the log's): a quarter of a megabyte of headroom covers them
// all (more costs page faults), and a process that ends in milliseconds
// gains nothing by giving memory back.
void PrepareHeap() {
  mallopt(M_TOP_PAD, 256 << 10);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace tevra
