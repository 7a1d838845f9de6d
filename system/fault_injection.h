#ifndef TEVRA_SYSTEM_FAULT_INJECTION_H_
#define TEVRA_SYSTEM_FAULT_INJECTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "system/system_error.h"

namespace tevra {

/// The system calls whose failure changes what the program does with a
/// file it writes or reads. Every such call goes through this seam, so that
/// a test can make any one of them fail as the system would, on every
/// system and as any user.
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
  kFlush,         // writing a file's data, or a directory's names, out to the disk
  kLock,          // locking the usage log
  kRead,          // reading bytes of a file (tevra.cfg, the maxims, an include, the log)
  kLookUp,        // looking up what a name of the output leads to (a link, the file there)
  kOpenDir,       // opening a directory to flush its names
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
  kNoLocks,       // the file system keeps no locks (ENOLCK, ERROR_NOT_SUPPORTED)
  kInvalid,       // a flag the file system does not know (EINVAL, ERROR_INVALID_PARAMETER)
  kSharing,       // a file another program holds open (ETXTBSY, ERROR_SHARING_VIOLATION)
  kGone,          // the file is not there (ENOENT, ERROR_FILE_NOT_FOUND)
  kInputOutput,   // a failing disk or network file system (EIO, ERROR_IO_DEVICE)
  kTooLarge,      // the file-size limit reached (EFBIG, ERROR_FILE_TOO_LARGE)
};

/// For tests: the call of that kind that comes after the next skip ones
/// fails for that reason, once. Another injection for the same kind
/// replaces it.
void InjectFailure(SystemCall call, SystemFailure failure, int skip = 0);

/// For tests: the writes of that kind take in bytes more in all (the one
/// that reaches the limit is short), then fail as on a full disk.
void InjectRoom(SystemCall call, std::uint64_t bytes);

/// For tests: action runs just before the next call of that kind, once (to
/// change a file as another program would at that very moment).
void InjectBefore(SystemCall call, void (*action)());

/// For tests: the file-size limit (as ulimit -f sets it), in bytes, that
/// FileSizeLimit reports from now on, on every system, until
/// ClearFailures. Writes are not held to it: InjectRoom makes them short.
void InjectFileSizeLimit(std::uint64_t bytes);

/// For tests: takes back every injected failure not met yet.
void ClearFailures();

/// For tests: true while the failure injected for that kind of call has
/// not been met (this system makes no such call there, or not yet).
bool FailurePending(SystemCall call);

/// For the system layer, just before it makes a call of that kind: the
/// failure a test injected for this very call, if any (which is then used
/// up), else nothing.
std::optional<SystemFailure> InjectedFailure(SystemCall call);

/// For the system layer, asked for the file-size limit: the one a test
/// injected, if any, else nothing.
std::optional<std::uint64_t> InjectedFileSizeLimit();

/// For tests: the system's own error for failure (errno, the Win32 code),
/// as an injected failure leaves it.
SystemError ErrorOf(SystemFailure failure);

/// For the system layer, before a write of that kind of size bytes: how
/// many of them it may write (size, unless a test injected less room; 0:
/// it fails for lack of room).
std::size_t RoomFor(SystemCall call, std::size_t size);

/// For the system layer, when it tells the room a file system has left
/// (room bytes): no more than a test left for writes of that kind.
std::uint64_t RoomLeft(SystemCall call, std::uint64_t room);

/// For tests, the crash fake's hook: observer is told of every flush the
/// system layer makes of a file's data or a directory's names, by the
/// descriptor it flushed, just after it succeeded (null stops it). What a
/// power cut leaves is what the flushes made durable: data not flushed is
/// dropped, names not flushed are undone.
void ObserveFlushes(void (*observer)(std::intptr_t subject));

/// For the system layer, just after a flush of subject (a descriptor)
/// succeeded.
void Flushed(std::intptr_t subject);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FAULT_INJECTION_H_
