// Built with main.cc into tevra_paused.exe for the Windows end-to-end tests:
// the program as it is, but for one pause through the fault seam, at the
// first write after the output's lock (its first write in place), where it
// signals the named event kPausedEvent and waits a moment, so that a test
// can end it there, and only there, every time.

#include <windows.h>

#include "system/fault_injection.h"

namespace {

HANDLE paused = nullptr;

void PauseHere() {
  if (paused != nullptr) SetEvent(paused);
  Sleep(500);
}

void PauseAtTheNextWrite() { tevra::InjectBefore(tevra::SystemCall::kWrite, PauseHere); }

const bool armed = [] {
  paused = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\tevra-test-paused-in-place");
  tevra::InjectBefore(tevra::SystemCall::kLock, PauseAtTheNextWrite);
  return true;
}();

}  // namespace
