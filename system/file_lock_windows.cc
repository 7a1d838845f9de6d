#include <io.h>
#include <windows.h>

#include "system/fault_injection_windows.h"
#include "system/file_lock.h"

namespace tevra {
namespace {

// Windows locks are mandatory for the bytes they cover, so each lock covers
// one byte far past any end the file will reach: the turn's, and the
// change's after it. They keep runs apart without keeping anyone from
// reading or writing the file.
OVERLAPPED LockedByte(FileLock::Which which) {
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  where.Offset = which == FileLock::Which::kTurn ? 0 : 1;
  return where;
}

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

// The system frees the locks of a closed file in its own time.
const bool FileLock::kClosingReleases = false;

ErrorKind FileLock::TryLock(std::FILE* file, Which which) {
  OVERLAPPED where = LockedByte(which);
  const BOOL locked = Checked(
      SystemCall::kLock,
      [&] {
        return LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                          0, &where);
      },
      FALSE);
  return locked ? ErrorKind::kNone : KindOf(LastSystemError());
}

// The system does not tell who holds a byte.
std::optional<FileLock::Holder> FileLock::HolderOfChange(std::FILE*) { return std::nullopt; }

FileLock::Range FileLock::ChangeRange() {
  const OVERLAPPED where = LockedByte(Which::kChange);
  return {static_cast<std::int64_t>((std::uint64_t{where.OffsetHigh} << 32) | where.Offset), 1};
}

void FileLock::Release(std::FILE* file, Which which) {
  OVERLAPPED where = LockedByte(which);
  UnlockFileEx(HandleOf(file), 0, 1, 0, &where);
}

}  // namespace tevra
