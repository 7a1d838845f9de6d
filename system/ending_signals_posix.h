#ifndef TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_
#define TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_

#include "system/ending_signals.h"

namespace tevra {

/// The files a signal that ends the program removes first: a new file still
/// unfinished, a file the run made through a link to nothing.
enum class RemovalSlot { kNewFile, kMadeThroughLink, kCount };

/// Makes the removal of name in the open directory directory what such a
/// signal does first, in that slot; a null name withdraws it. name must
/// stay as it is until it is withdrawn.
void PublishRemoval(RemovalSlot slot, int directory, const char* name);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_
