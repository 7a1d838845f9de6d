#ifndef TEVRA_SYSTEM_SYSTEM_ERROR_H_
#define TEVRA_SYSTEM_SYSTEM_ERROR_H_

#include <string>

namespace tevra {

/// What the system said of a call that failed, in its own code: errno on
/// POSIX, the Win32 error code on Windows.
struct SystemError {
  int code = 0;
};

/// The system's own text for error, in English (strerror's in the C
/// locale, FormatMessage's), without a full stop or a line end; "error "
/// and the code when the system has no text for it.
std::string SystemErrorText(SystemError error);

/// What the system said of the calling thread's last call that failed
/// (errno on POSIX, GetLastError on Windows), for a caller that asks just
/// after a call failed, before any other call.
SystemError LastSystemError();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_SYSTEM_ERROR_H_
