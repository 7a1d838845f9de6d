#ifndef TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_
#define TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_

#include <signal.h>

#include "system/ending_signals.h"
#include "system/file_identity.h"

namespace tevra {

/// The files a signal that ends the program removes first: a new file still
/// unfinished, a file the run made through a link to nothing.
enum class RemovalSlot { kNewFile, kMadeThroughLink, kCount };

/// Makes the removal of name in the open directory directory what such a
/// signal does first, in that slot; a null name withdraws it. name must
/// stay as it is until it is withdrawn. Given only, the name is removed only
/// while it still gives that file, empty: another run may have put its own
/// file there since.
void PublishRemoval(RemovalSlot slot, int directory, const char* name,
                    const FileIdentity* only = nullptr);

/// Holds the signals that end the program back for as long as it lives, so
/// that a step and its publication happen together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  sigset_t before_;  // the mask it found
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_ENDING_SIGNALS_POSIX_H_
