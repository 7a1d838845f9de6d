#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <limits>

#include "system/fault_injection_posix.h"
#include "system/file_lock.h"

namespace tevra {
namespace {

// The change is a lock of the open file (an OFD lock) on one byte far past
// any end the file will reach (the middle of what off_t holds: 2^62 where
// it has 64 bits): it belongs to the open file as flock's does, so that two
// opens in one process keep apart too, and it is apart from the turn's
// flock.
struct flock ChangeByte(short type) {
  struct flock where {};
  where.l_type = type;
  where.l_whence = SEEK_SET;
  where.l_start = std::numeric_limits<off_t>::max() / 2 + 1;
  where.l_len = 1;
  return where;
}

}  // namespace

// Both locks belong to the open file, which closing ends.
const bool FileLock::kClosingReleases = true;

ErrorKind FileLock::TryLock(std::FILE* file, Which which) {
  const int fd = fileno(file);
  const int result = Checked(SystemCall::kLock, [&] {
    if (which == Which::kTurn) return flock(fd, LOCK_EX | LOCK_NB);
    struct flock where = ChangeByte(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &where);
  });
  if (result == 0) return ErrorKind::kNone;
  // fcntl's locks say EACCES as well as EAGAIN when another holds them.
  const SystemError error = LastSystemError();
  return error.code == EACCES ? ErrorKind::kLocked : KindOf(error);
}

std::optional<FileLock::Holder> FileLock::HolderOfChange(std::FILE* file) {
  struct flock holder = ChangeByte(F_WRLCK);
  if (fcntl(fileno(file), F_OFD_GETLK, &holder) != 0 || holder.l_type == F_UNLCK) {
    return std::nullopt;
  }
  return Holder{holder.l_type == F_WRLCK, {holder.l_start, holder.l_len}};
}

FileLock::Range FileLock::ChangeRange() {
  const struct flock change = ChangeByte(F_WRLCK);
  return {change.l_start, change.l_len};
}

void FileLock::Release(std::FILE* file, Which which) {
  if (which == Which::kTurn) {
    flock(fileno(file), LOCK_UN);
    return;
  }
  struct flock where = ChangeByte(F_UNLCK);
  fcntl(fileno(file), F_OFD_SETLK, &where);
}

}  // namespace tevra
