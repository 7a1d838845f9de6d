#include <sys/file.h>

#include <cerrno>

#include "system/file_lock.h"

namespace tevra {

// flock locks belong to the open file, which closing ends.
const bool FileLock::kClosingReleases = true;

FileLock::Attempt FileLock::TryLock(std::FILE* file) {
  if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0) return Attempt::kLocked;
  return errno == EWOULDBLOCK || errno == EINTR ? Attempt::kBusy : Attempt::kRefused;
}

void FileLock::Release(std::FILE* file) { flock(fileno(file), LOCK_UN); }

}  // namespace tevra
