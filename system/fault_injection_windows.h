#ifndef TEVRA_SYSTEM_FAULT_INJECTION_WINDOWS_H_
#define TEVRA_SYSTEM_FAULT_INJECTION_WINDOWS_H_

#include <windows.h>

#include "system/fault_injection.h"

namespace tevra {

/// The error code that Windows gives for failure.
inline DWORD ErrorCode(SystemFailure failure) {
  switch (failure) {
    case SystemFailure::kDenied: return ERROR_ACCESS_DENIED;
    case SystemFailure::kNotPermitted: return ERROR_ACCESS_DENIED;
    case SystemFailure::kBusy: return ERROR_UNABLE_TO_REMOVE_REPLACED;
    case SystemFailure::kCrossDevice: return ERROR_NOT_SAME_DEVICE;
    case SystemFailure::kNoRoom: return ERROR_DISK_FULL;
    case SystemFailure::kTaken: return ERROR_FILE_EXISTS;
    case SystemFailure::kUnsupported: return ERROR_NOT_SUPPORTED;
    case SystemFailure::kNoLocks: return ERROR_NOT_SUPPORTED;
    case SystemFailure::kInvalid: return ERROR_INVALID_PARAMETER;
    case SystemFailure::kSharing: return ERROR_SHARING_VIOLATION;
    case SystemFailure::kGone: return ERROR_FILE_NOT_FOUND;
    case SystemFailure::kInputOutput: return ERROR_IO_DEVICE;
    case SystemFailure::kTooLarge: return ERROR_FILE_TOO_LARGE;
  }
  return ERROR_GEN_FAILURE;
}

/// Makes the system call call() of that kind and returns what it returns,
/// unless a test made it fail: then the thread's last error is what the
/// system would have set, and the result is failed.
template <typename Call, typename Result>
Result Checked(SystemCall kind, Call call, Result failed) {
  if (const std::optional<SystemFailure> failure = InjectedFailure(kind)) {
    SetLastError(ErrorCode(*failure));
    return failed;
  }
  return call();
}

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FAULT_INJECTION_WINDOWS_H_
