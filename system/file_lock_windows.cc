#include <io.h>
#include <windows.h>

#include "system/fault_injection_windows.h"
#include "system/file_lock.h"

namespace tevra {
namespace {

// Windows locks are mandatory for the bytes they cover, so the lock covers
// one byte far past any end the file will reach: it keeps runs apart without
// keeping anyone from reading the file.
OVERLAPPED LockedByte() {
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  return where;
}

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

// The system frees the locks of a closed file in its own time.
const bool FileLock::kClosingReleases = false;

FileLock::Attempt FileLock::TryLock(std::FILE* file) {
  OVERLAPPED where = LockedByte();
  const BOOL locked = Checked(
      SystemCall::kLock,
      [&] {
        return LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                          0, &where);
      },
      FALSE);
  if (locked) return Attempt::kLocked;
  return GetLastError() == ERROR_LOCK_VIOLATION ? Attempt::kBusy : Attempt::kRefused;
}

void FileLock::Release(std::FILE* file) {
  OVERLAPPED where = LockedByte();
  UnlockFileEx(HandleOf(file), 0, 1, 0, &where);
}

}  // namespace tevra
