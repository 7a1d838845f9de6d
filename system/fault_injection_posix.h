#ifndef TEVRA_SYSTEM_FAULT_INJECTION_POSIX_H_
#define TEVRA_SYSTEM_FAULT_INJECTION_POSIX_H_

#include <cerrno>

#include "system/fault_injection.h"

namespace tevra {

/// The errno value that the system gives for failure.
inline int ErrorNumber(SystemFailure failure) {
  switch (failure) {
    case SystemFailure::kDenied: return EACCES;
    case SystemFailure::kNotPermitted: return EPERM;
    case SystemFailure::kBusy: return EBUSY;
    case SystemFailure::kCrossDevice: return EXDEV;
    case SystemFailure::kNoRoom: return ENOSPC;
    case SystemFailure::kTaken: return EEXIST;
    case SystemFailure::kUnsupported: return EOPNOTSUPP;
    case SystemFailure::kNoLocks: return ENOLCK;
    case SystemFailure::kInvalid: return EINVAL;
    case SystemFailure::kSharing: return ETXTBSY;
    case SystemFailure::kGone: return ENOENT;
    case SystemFailure::kInputOutput: return EIO;
    case SystemFailure::kTooLarge: return EFBIG;
  }
  return EIO;
}

/// Makes the system call call() of that kind and returns what it returns,
/// unless a test made it fail: then errno is what the system would have
/// set, and the result -1.
template <typename Call>
auto Checked(SystemCall kind, Call call) -> decltype(call()) {
  if (const std::optional<SystemFailure> failure = InjectedFailure(kind)) {
    errno = ErrorNumber(*failure);
    return -1;
  }
  return call();
}

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FAULT_INJECTION_POSIX_H_
