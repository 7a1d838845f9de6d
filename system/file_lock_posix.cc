#include <sys/file.h>

#include <cerrno>

#include "system/fault_injection_posix.h"
#include "system/file_lock.h"

namespace tevra {

// flock locks belong to the open file, which closing ends.
const bool FileLock::kClosingReleases = true;

FileLock::Attempt FileLock::TryLock(std::FILE* file) {
  if (Checked(SystemCall::kLock, [&] { return flock(fileno(file), LOCK_EX | LOCK_NB); }) == 0) {
    return Attempt::kLocked;
  }
  // Any other failure (ENOLCK: NFS without its lock daemon) says no lock
  // will ever be had here, however long the run waits.
  return errno == EWOULDBLOCK || errno == EINTR ? Attempt::kBusy : Attempt::kRefused;
}

void FileLock::Release(std::FILE* file) { flock(fileno(file), LOCK_UN); }

}  // namespace tevra
