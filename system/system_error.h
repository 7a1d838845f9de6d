#ifndef TEVRA_SYSTEM_SYSTEM_ERROR_H_
#define TEVRA_SYSTEM_SYSTEM_ERROR_H_

#include <functional>
#include <string>

namespace tevra {

/// What the system said of a call that failed, in its own code: errno on
/// POSIX, the Win32 error code on Windows.
struct SystemError {
  int code = 0;
};

/// What a failed call met, whatever the system: the portable code decides
/// by these, each system's file tells which its own codes are.
enum class ErrorKind {
  kNone,           // no failure (code 0)
  kMissing,        // no such file, directory or attribute (ENOENT, ENODATA; ERROR_FILE_NOT_FOUND,
                   // _PATH_NOT_FOUND)
  kExists,         // the name is taken (EEXIST; ERROR_FILE_EXISTS, _ALREADY_EXISTS)
  kDenied,         // permission (EACCES; ERROR_ACCESS_DENIED)
  kNotPermitted,   // an append-only or immutable file or place, a sticky rule (EPERM)
  kReadOnly,       // a read-only file system (EROFS; ERROR_WRITE_PROTECT)
  kNotSupported,   // the file system or system can't (EOPNOTSUPP, ENOSYS; ERROR_NOT_SUPPORTED)
  kInvalid,        // a flag or argument it does not know (EINVAL; ERROR_INVALID_PARAMETER)
  kIsDirectory,    // a directory where a file was meant (EISDIR)
  kNoSpace,        // a full disk or quota (ENOSPC, EDQUOT; ERROR_DISK_FULL, _HANDLE_DISK_FULL)
  kCrossDevice,    // another file system (EXDEV; ERROR_NOT_SAME_DEVICE)
  kBusy,           // a mount point, a file the system uses (EBUSY; ERROR_UNABLE_TO_REMOVE_REPLACED)
  kLocked,         // another holds a lock in the way, or a later try may do (EAGAIN, EWOULDBLOCK;
                   // ERROR_LOCK_VIOLATION)
  kInUse,          // another program holds the file so (ETXTBSY; ERROR_SHARING_VIOLATION)
  kNoLocks,        // the file system keeps no locks (ENOLCK)
  kInterrupted,    // a signal came first (EINTR; ERROR_OPERATION_ABORTED)
  kBadDescriptor,  // the descriptor can't be used so (EBADF; ERROR_INVALID_HANDLE)
  kInputOutput,    // a failing disk or network file system (EIO; ERROR_IO_DEVICE)
  kTooLarge,       // past the file-size limit (EFBIG; ERROR_FILE_TOO_LARGE)
  kOutOfRange,     // a buffer too small for the answer (ERANGE; ERROR_INSUFFICIENT_BUFFER)
  kNoReader,       // a FIFO with no reader, a device not there (ENXIO; ERROR_PIPE_NOT_CONNECTED)
  kTooManyLinks,   // more links in a name than are followed (ELOOP; ERROR_CANT_RESOLVE_FILENAME)
  kNameTooLong,    // a name or link longer than the system takes (ENAMETOOLONG;
                   // ERROR_FILENAME_EXCED_RANGE)
  kOther,          // anything else
};

/// The kind of what error says, by this system's codes.
ErrorKind KindOf(SystemError error);

/// This system's own code for a failure of kind, for one the program tells
/// itself (its text says why); where the system has no code of that kind,
/// its nearest one (Windows: permission for kNotPermitted and kIsDirectory,
/// no support for kNoLocks).
SystemError ErrorOfKind(ErrorKind kind);

/// The system's own text for error, in English where it has it (strerror's
/// in the C locale, FormatMessage's), as the system gives it; empty when it
/// has none.
std::string SystemMessage(SystemError error);

/// The languages a system that keeps its messages in several is asked in:
/// English, and the system's own.
enum class MessageLanguage { kEnglish, kSystems };

/// The message message_in (one call) gives in English, else, where it has
/// none there (a system in another language may lack its texts), in the
/// system's own language; empty when neither has one.
std::string MessageInEnglishFirst(const std::function<std::string(MessageLanguage)>& message_in);

/// message, the system's text for error, as it is shown: without a full
/// stop, spaces or a line end at its end; "error " and the code when that
/// leaves nothing.
std::string ShownMessage(std::string message, SystemError error);

/// The system's own text for error as it is shown (see ShownMessage).
std::string SystemErrorText(SystemError error);

/// What the system said of the calling thread's last call that failed
/// (errno on POSIX, GetLastError on Windows), for a caller that asks just
/// after a call failed, before any other call.
SystemError LastSystemError();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_SYSTEM_ERROR_H_
