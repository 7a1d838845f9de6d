/*
 * Translates both ways between errno values and the portable ErrorKind, and gives the C library's
 * text for a code. KindOf folds many numbers into fewer kinds, while ErrorOfKind picks one number
 * for each kind, so a kind comes back from the round trip unchanged but a number may not.
 * LastSystemError takes errno as it stands, and ErrorOf gives the number that stands for an
 * injected failure.
 */
#include "system/system_error.h"

#include <cerrno>
#include <cstring>

#include "system/fault_injection_posix.h"

namespace tevra {

// The program never sets a locale, so the texts are the C locale's, in
// English.
std::string SystemMessage(SystemError error) {
  // strerror may reuse its buffer on the next call, so the text is copied out before returning.
  const char* text = std::strerror(error.code);
  return text == nullptr ? std::string() : std::string(text);
}

ErrorKind KindOf(SystemError error) {
  switch (error.code) {
    case 0: return ErrorKind::kNone;
    case ENOENT: return ErrorKind::kMissing;
    case EEXIST: return ErrorKind::kExists;
    case EACCES: return ErrorKind::kDenied;
    case EPERM: return ErrorKind::kNotPermitted;
    case EROFS: return ErrorKind::kReadOnly;
    case EOPNOTSUPP:
    case ENOSYS: return ErrorKind::kNotSupported;
    case EINVAL: return ErrorKind::kInvalid;
    case EISDIR: return ErrorKind::kIsDirectory;
    case ENOSPC:
    case EDQUOT: return ErrorKind::kNoSpace;
    case EXDEV: return ErrorKind::kCrossDevice;
    case EBUSY: return ErrorKind::kBusy;
    case EAGAIN: return ErrorKind::kLocked;
    case ETXTBSY: return ErrorKind::kInUse;
    case ENOLCK: return ErrorKind::kNoLocks;
    case EINTR: return ErrorKind::kInterrupted;
    case EBADF: return ErrorKind::kBadDescriptor;
    case EIO: return ErrorKind::kInputOutput;
    case EFBIG: return ErrorKind::kTooLarge;
    case ERANGE: return ErrorKind::kOutOfRange;
    // ENODATA, which Linux gives for an extended attribute that isn't there, shares a kind with
    // ENOENT; ErrorOfKind turns kMissing back into ENOENT.
    case ENODATA: return ErrorKind::kMissing;
    case ENXIO: return ErrorKind::kNoReader;
    case ELOOP: return ErrorKind::kTooManyLinks;
    case ENAMETOOLONG: return ErrorKind::kNameTooLong;
    // ENOTSUP and EWOULDBLOCK can't be labels here: on Linux they equal EOPNOTSUPP and EAGAIN, and
    // a repeated case value doesn't compile.
    default: break;
  }
  // Where they are apart from the ones above.
  if (error.code == ENOTSUP) return ErrorKind::kNotSupported;
  if (error.code == EWOULDBLOCK) return ErrorKind::kLocked;
  return ErrorKind::kOther;
}

SystemError ErrorOfKind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNone: return SystemError{};
    case ErrorKind::kMissing: return SystemError{ENOENT};
    case ErrorKind::kExists: return SystemError{EEXIST};
    case ErrorKind::kDenied: return SystemError{EACCES};
    case ErrorKind::kNotPermitted: return SystemError{EPERM};
    case ErrorKind::kReadOnly: return SystemError{EROFS};
    case ErrorKind::kNotSupported: return SystemError{EOPNOTSUPP};
    case ErrorKind::kInvalid: return SystemError{EINVAL};
    case ErrorKind::kIsDirectory: return SystemError{EISDIR};
    case ErrorKind::kNoSpace: return SystemError{ENOSPC};
    case ErrorKind::kCrossDevice: return SystemError{EXDEV};
    case ErrorKind::kBusy: return SystemError{EBUSY};
    case ErrorKind::kLocked: return SystemError{EAGAIN};
    case ErrorKind::kInUse: return SystemError{ETXTBSY};
    case ErrorKind::kNoLocks: return SystemError{ENOLCK};
    case ErrorKind::kInterrupted: return SystemError{EINTR};
    case ErrorKind::kBadDescriptor: return SystemError{EBADF};
    case ErrorKind::kInputOutput: return SystemError{EIO};
    case ErrorKind::kTooLarge: return SystemError{EFBIG};
    case ErrorKind::kOutOfRange: return SystemError{ERANGE};
    case ErrorKind::kNoReader: return SystemError{ENXIO};
    case ErrorKind::kTooManyLinks: return SystemError{ELOOP};
    case ErrorKind::kNameTooLong: return SystemError{ENAMETOOLONG};
    case ErrorKind::kOther: break;
  }
  // EPROTO has no case in KindOf, so it reads back as kOther. Adding one there would break that
  // round trip.
  return SystemError{EPROTO};
}

// Call this straight after the failing call, since a later library call may overwrite errno.
SystemError LastSystemError() { return SystemError{errno}; }

SystemError ErrorOf(SystemFailure failure) { return SystemError{ErrorNumber(failure)}; }

}  // namespace tevra
