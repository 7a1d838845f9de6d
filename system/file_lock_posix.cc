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

FileLock::Attempt FileLock::TryLock(std::FILE* file, Which which) {
  const int fd = fileno(file);
  const int result = Checked(SystemCall::kLock, [&] {
    if (which == Which::kTurn) return flock(fd, LOCK_EX | LOCK_NB);
    struct flock where = ChangeByte(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &where);
  });
  if (result == 0) return Attempt::kLocked;
  // Any other failure (ENOLCK: NFS without its lock daemon) says no lock
  // will ever be had here, however long the run waits.
  if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES && errno != EINTR) {
    return Attempt::kRefused;
  }
  if (which == Which::kTurn) return Attempt::kBusy;
  // The lock in the way is another run's change only where it is one for
  // writing on the change's byte alone (NFS and SMB make a flock a lock of
  // every byte; a lock for reading, which anyone who may read the file can
  // take, is no run's).
  struct flock holder = ChangeByte(F_WRLCK);
  const struct flock change = holder;
  if (fcntl(fd, F_OFD_GETLK, &holder) != 0 || holder.l_type == F_UNLCK) return Attempt::kBusy;
  const bool a_change =
      holder.l_type == F_WRLCK && holder.l_start == change.l_start && holder.l_len == change.l_len;
  return a_change ? Attempt::kBusy : Attempt::kCovered;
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
