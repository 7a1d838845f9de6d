#include "system/system_error.h"

#include <cerrno>
#include <cstring>

#include "system/fault_injection_posix.h"

namespace tevra {

// The program never sets a locale, so the texts are the C locale's, in
// English.
std::string SystemErrorText(SystemError error) {
  const char* text = std::strerror(error.code);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(error.code);
  return text;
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
    case ENODATA: return ErrorKind::kMissing;
    default: break;
  }
  // Where they are apart from the ones above.
  if (error.code == ENOTSUP) return ErrorKind::kNotSupported;
  if (error.code == EWOULDBLOCK) return ErrorKind::kLocked;
  return ErrorKind::kOther;
}

SystemError LastSystemError() { return SystemError{errno}; }

SystemError ErrorOf(SystemFailure failure) { return SystemError{ErrorNumber(failure)}; }

}  // namespace tevra
