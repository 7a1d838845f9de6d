#include "system/file_lock.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace tevra {

FileLock::Attempt FileLock::Judge(Which which, ErrorKind failure,
                                  const std::optional<Holder>& holder, Range change) {
  if (failure == ErrorKind::kNone) return Attempt::kLocked;
  // Any other failure (ENOLCK: NFS without its lock daemon) says no lock
  // will ever be had here, however long the run waits; so does a denial
  // (Windows: a handle that may not lock).
  if (failure != ErrorKind::kLocked && failure != ErrorKind::kInterrupted) {
    return Attempt::kRefused;
  }
  if (which == Which::kTurn || !holder) return Attempt::kBusy;
  // NFS and SMB make a flock a lock of every byte; a lock for reading,
  // which anyone who may read the file can take, is no run's.
  const bool a_change = holder->for_writing && holder->range.start == change.start &&
                        holder->range.length == change.length;
  return a_change ? Attempt::kBusy : Attempt::kCovered;
}

// Polling rather than a blocking call keeps the wait bounded without a
// signal or a second thread; the pause grows so that a long wait costs
// little. The clock is first read when the lock is busy: a run that gets
// it at once is spared the clock's first reading, a page fault.
bool FileLock::Lock(std::FILE* file, std::chrono::milliseconds timeout) {
  Unlock();
  refused_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1);
  for (;;) {
    const ErrorKind failure = TryLock(file, which_);
    std::optional<Holder> holder;
    if (failure != ErrorKind::kNone && which_ == Which::kChange) holder = HolderOfChange(file);
    switch (Judge(which_, failure, holder, ChangeRange())) {
      case Attempt::kLocked: file_ = file; return true;
      // A lock of the whole file (a program's own lock of it, or what NFS
      // and SMB make of another run's turn) does not go when a change is
      // done: waiting for it would only hold the run up.
      case Attempt::kCovered:
      case Attempt::kRefused: refused_ = true; return false;
      case Attempt::kBusy: break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!deadline) deadline = now + timeout;
    if (now >= *deadline) return false;
    std::this_thread::sleep_for(std::min(pause, *deadline - now));
    pause = std::min<std::chrono::steady_clock::duration>(pause * 2, std::chrono::milliseconds(20));
  }
}

void FileLock::UnlockForClose() {
  if (kClosingReleases) {
    file_ = nullptr;
  } else {
    Unlock();
  }
}

void FileLock::Unlock() {
  if (file_ == nullptr) return;
  Release(file_, which_);
  file_ = nullptr;
}

}  // namespace tevra
