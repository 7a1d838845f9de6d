#include "system/ending_signals.h"

namespace tevra {

// Windows ends a program with Ctrl-C or a closed console on a thread of its
// own while the program runs on, and with TerminateProcess at once: there is
// no moment at which the old bytes could be put back safely. A new file is
// deleted by the system itself (see new_file_windows.cc).
void PublishPutBack(const PutBack*) {}

EndingSignalsHeld::EndingSignalsHeld() : before_{} {}

EndingSignalsHeld::~EndingSignalsHeld() = default;

}  // namespace tevra
