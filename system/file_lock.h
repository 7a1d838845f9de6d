#ifndef TEVRA_SYSTEM_FILE_LOCK_H_
#define TEVRA_SYSTEM_FILE_LOCK_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "system/system_error.h"

namespace tevra {

/// An exclusive advisory lock on an open file, which programs that take the
/// same lock respect; held until the object ends, which must come before
/// the file is closed. A file has two such locks, apart from each other:
/// the turn, which a run holds from its reading of the file to its update
/// (flock on POSIX, a byte far past any end with LockFileEx on Windows),
/// and the change, which every run holds only around each change it makes
/// (one byte far past any end: an open file's lock, F_OFD_SETLK, on Linux;
/// the byte after the turn's on Windows), so that no run's change falls
/// between another's look at the file and its act.
class FileLock {
 public:
  /// Which of the file's two locks.
  enum class Which { kTurn, kChange };

  explicit FileLock(Which which = Which::kTurn) : which_(which) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Unlock(); }

  /// Locks file, waiting at most timeout while another holds the lock.
  /// Returns false, holding nothing, when the wait ran out or the file can't
  /// be locked at all; refused() then tells which.
  bool Lock(std::FILE* file, std::chrono::milliseconds timeout);

  /// True when the last Lock failed because the lock can't be had at all
  /// (a file system that keeps no locks: ENOLCK; for the change, a lock of
  /// more than its byte or one for reading, which no run's change is), not
  /// because another held the lock until the wait ran out.
  bool refused() const { return refused_; }

  /// Gives the lock up, if one is held.
  void Unlock();

  /// Gives the lock up as the file is about to be closed: where closing
  /// gives it up (POSIX), nothing more is done.
  void UnlockForClose();

  /// What one attempt at a lock that does not wait comes to: kLocked;
  /// kBusy, held by another that will let it go (another run's turn or
  /// change); kCovered, held by a lock that is not this one's and covers its
  /// byte; kRefused, no lock will ever be had here.
  enum class Attempt { kLocked, kBusy, kCovered, kRefused };
  /// Bytes of the file, as locks cover them (length 0: to any end).
  struct Range {
    std::int64_t start = 0;
    std::int64_t length = 0;
  };
  /// A lock in the way of the change, as the system tells of it.
  struct Holder {
    bool for_writing = false;
    Range range;
  };

  /// What an attempt that failed with failure (kNone: it locked) comes to,
  /// given the lock the system says is in the way of the change (nothing:
  /// none now, or the system can't tell): only a lock for writing of the
  /// change's byte alone (change) is another run's change, as only a lock
  /// of the turn is another run's turn.
  static Attempt Judge(Which which, ErrorKind failure, const std::optional<Holder>& holder,
                       Range change);

 private:
  // The system's part: one attempt that does not wait, the lock in the way
  // of the change (F_OFD_GETLK), the change's byte, and the release.
  static ErrorKind TryLock(std::FILE* file, Which which);
  static std::optional<Holder> HolderOfChange(std::FILE* file);
  static Range ChangeRange();
  static void Release(std::FILE* file, Which which);
  static const bool kClosingReleases;

  Which which_;
  std::FILE* file_ = nullptr;  // null when no lock is held
  bool refused_ = false;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FILE_LOCK_H_
