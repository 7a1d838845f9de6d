#include <io.h>
#include <windows.h>

#include "system/ending_signals.h"

namespace tevra {
namespace {

// Ctrl-C, Ctrl-Break and a closing console are handled on a thread of the
// system's own while the program runs on: a write in place under way holds
// the guard, which the handler waits for and keeps, so that the program
// writes nothing after the old content is back. TerminateProcess runs no
// handler at all; a new file is deleted by the system itself then (see
// new_file_windows.cc).
struct Guard {
  Guard() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

Guard& TheGuard() {
  static Guard guard;
  return guard;
}

const PutBack* published = nullptr;

BOOL WINAPI PutBackAndStop(DWORD) {
  EnterCriticalSection(&TheGuard().section);  // never left: the program ends
  if (published != nullptr) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(published->file)));
    OVERLAPPED at{};
    DWORD put = 0;
    WriteFile(handle, published->bytes, static_cast<DWORD>(published->size), &put, &at);
    LARGE_INTEGER length{};
    length.QuadPart = static_cast<LONGLONG>(published->length);
    if (SetFilePointerEx(handle, length, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
  }
  return FALSE;  // the system then ends the program as usual
}

}  // namespace

void PublishPutBack(const PutBack* put_back) {
  static const bool installed = SetConsoleCtrlHandler(PutBackAndStop, TRUE) != 0;
  (void)installed;
  EnterCriticalSection(&TheGuard().section);
  published = put_back;
  LeaveCriticalSection(&TheGuard().section);
}

InPlaceStep::InPlaceStep() { EnterCriticalSection(&TheGuard().section); }

InPlaceStep::~InPlaceStep() { LeaveCriticalSection(&TheGuard().section); }

}  // namespace tevra
