#ifndef TEVRA_SYSTEM_FAULT_INJECTION_H_
#define TEVRA_SYSTEM_FAULT_INJECTION_H_

#include <optional>

namespace tevra {

/// The system calls whose failure changes what the program does with a
/// file it writes. Every such call goes through this seam, so that a test
/// can make any one of them fail as the system would, on every system and
/// as any user.
enum class SystemCall {
  kOpen,          // opening a name to write it (the output, the log)
  kMakeFile,      // making the new file beside the old one
  kLink,          // giving an unnamed new file a name
  kRename,        // putting the new file in the old one's place
  kChangeGroup,   // giving the new file the old one's group
  kChangeMode,    // and its permission bits
  kSetAttribute,  // and an extended attribute
  kWrite,         // writing bytes to a file (write, pwrite, an append)
  kTruncate,      // cutting a file
  kCount
};

/// Why an injected failure fails, as the system would tell it.
enum class SystemFailure {
  kDenied,        // permission (EACCES, ERROR_ACCESS_DENIED)
  kNotPermitted,  // an append-only or immutable place (EPERM)
  kBusy,          // a mount point, a file in use (EBUSY, ERROR_UNABLE_TO_REMOVE_REPLACED)
  kCrossDevice,   // another file system (EXDEV, ERROR_NOT_SAME_DEVICE)
  kNoRoom,        // a full disk (ENOSPC, ERROR_DISK_FULL)
  kTaken,         // the name exists (EEXIST, ERROR_FILE_EXISTS)
  kUnsupported,   // the file system can't (EOPNOTSUPP, ERROR_NOT_SUPPORTED)
};

/// For tests: the call of that kind that comes after the next skip ones
/// fails for that reason, once. Another injection for the same kind
/// replaces it.
void InjectFailure(SystemCall call, SystemFailure failure, int skip = 0);

/// For tests: takes back every injected failure not met yet.
void ClearFailures();

/// For tests: true while the failure injected for that kind of call has
/// not been met (this system makes no such call there, or not yet).
bool FailurePending(SystemCall call);

/// For the system layer, just before it makes a call of that kind: the
/// failure a test injected for this very call, if any (which is then used
/// up), else nothing.
std::optional<SystemFailure> InjectedFailure(SystemCall call);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FAULT_INJECTION_H_
