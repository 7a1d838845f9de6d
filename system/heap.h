#ifndef TEVRA_SYSTEM_HEAP_H_
#define TEVRA_SYSTEM_HEAP_H_

namespace tevra {

/// Asks the allocator to take what a run needs from the system in one step
/// and keep it to the end, rather than growing and shrinking the heap with
/// each block buffer; does nothing where the allocator has no such setting.
void PrepareHeap();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_HEAP_H_
