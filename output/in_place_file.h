#ifndef TEVRA_OUTPUT_IN_PLACE_FILE_H_
#define TEVRA_OUTPUT_IN_PLACE_FILE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/ending_signals.h"
#include "system/file.h"
#include "system/file_lock.h"
#include "system/target_file.h"

namespace tevra {

/// A file written in place, through the file a name led to (one of several
/// links, another user's, one in a directory that refuses new files, a
/// file mounted at its name), never without its lock: the usage log's kind
/// of lock, which runs at once that write it so take in turn. It is written
/// only where the writing can be taken back: its old content, of at most
/// kKeptLimit bytes, is read whole, and the file system has room for the new
/// content, the old one and kSpareRoom more (on a copy-on-write one, the
/// putting back takes new room too). The new content is written over the old
/// from the start and the file trimmed to it at the end (never cut to
/// nothing first); should a write fail, or a signal end the program
/// meanwhile, the old content is put back, while the lock is still held. No
/// flush can keep such a file whole through a crash during the write.
///
/// States (state()); every method checks it, and in another does nothing
/// (Begin, Write and Finish return kMisused):
///
///   kIdle                 nothing held: file_ closed, lock_ given up,
///                         old_ empty, old_size_ and written_ 0, nothing
///                         published; why_ the last step's failure
///   kIdle    --Begin-->   kWriting (file_ the target's, locked; old_ holds
///                         the whole old content, old_size_ its length,
///                         written_ 0, trimmed_ false, put_back_ published
///                         for an ending signal), or kIdle (nothing
///                         written, the file closed) when it fails
///   kWriting --Write-->   kWriting (written_ the bytes written from the
///                         start); a failed write puts the old back (kIdle)
///   kWriting --Finish-->  kIdle, unlocked and closed: the new content
///                         trimmed (trimmed_ on the way) and flushed, or
///                         the old put back
///   kWriting --Abandon--> kIdle, the old content put back, then unlocked
class InPlaceFile {
 public:
  /// The longest that it waits for another writer's lock.
  static constexpr std::chrono::seconds kWait{10};
  /// The largest old content that is kept to be put back: a larger file is
  /// not written in place.
  static constexpr std::uint64_t kKeptLimit = std::uint64_t{1} << 20;
  /// The room a file system must have beyond the new and the old content
  /// for a write in place (what a copy-on-write one needs for its own
  /// records).
  static constexpr std::uint64_t kSpareRoom = std::uint64_t{1} << 20;

  enum class State { kIdle, kWriting };
  /// How a step ended: kFailed, refused or failed as told by why() (for a
  /// write or the flush, the old content is back); kMisused, the step was
  /// called in another state, or given a target that holds no regular file
  /// it may take, a fault of the caller's that nothing the system does can
  /// give.
  enum class Step { kDone, kFailed, kMisused };

  InPlaceFile() = default;
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;
  ~InPlaceFile() { Abandon(); }

  State state() const { return state_; }

  /// Takes the regular file target opened (kExisting; see
  /// TargetFile::TakeForWriting), locks it, waiting at most wait, and keeps
  /// its old content as it is then, to write size bytes over it. kFailed,
  /// writing nothing and closing it, when another holds the lock past the
  /// wait, the file can't be taken or read, its content is over kKeptLimit,
  /// or the file system lacks the room (a file system that keeps no locks
  /// at all is written without one).
  Step Begin(TargetFile* target, std::uint64_t size, std::chrono::milliseconds wait = kWait);

  /// Writes size bytes after those written so far; kFailed when not all
  /// were written, and then the old content is back.
  Step Write(const char* bytes, std::size_t size);

  /// Trims the file to what was written and writes it out to the disk;
  /// on failure (kFailed) puts the old content back. Unlocks and closes the
  /// file either way. kDone when the new content is there whole.
  Step Finish();

  /// Puts the old content back, unlocks and closes the file.
  void Abandon();

  /// Why the last Begin, Write or Finish failed, in words for standard
  /// error (the system's own text where it said why); empty while none has.
  const std::string& why() const { return why_; }

 private:
  // Writes the old bytes over those changed, and its old length; false
  // when that fails.
  bool PutOldBack();
  // True when the file system has room for bytes and kSpareRoom more.
  bool HasRoom(std::uint64_t bytes) const;
  void End();
  // Records why, abandons the write and returns kFailed.
  Step Failed(std::string why);

  State state_ = State::kIdle;
  File file_;
  FileLock lock_;
  std::string old_;             // the old content, at most kKeptLimit
  std::uint64_t old_size_ = 0;  // its length
  std::uint64_t written_ = 0;   // the new bytes written from the start
  bool trimmed_ = false;        // cut to written_
  PutBack put_back_;            // for an ending signal
  std::string why_;             // why the last step failed
};

}  // namespace tevra

#endif  // TEVRA_OUTPUT_IN_PLACE_FILE_H_
