#include <sys/file.h>

#include <cerrno>

#include "system/file_lock.h"

namespace tevra {

FileLock::Attempt FileLock::TryLock(std::FILE* file) {
  if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0) return Attempt::kLocked;
  return errno == EWOULDBLOCK || errno == EINTR ? Attempt::kBusy : Attempt::kRefused;
}

void FileLock::Release(std::FILE* file) { flock(fileno(file), LOCK_UN); }

}  // namespace tevra
