#ifndef TEVRA_SYSTEM_NEW_FILE_H_
#define TEVRA_SYSTEM_NEW_FILE_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/native_path.h"
#include "system/target_file.h"

namespace tevra {

/// A file made in a directory, written whole and only then given a name
/// there, replacing the file of that name or only where there is none, in
/// one step: a reader of the name sees the old file or the new one, never a
/// part. On Linux it has no name until then (O_TMPFILE), so that nothing,
/// not even SIGKILL, leaves it behind; where the file system can't make such
/// files, or /proc was found not there to name one, it is named from the
/// start (a dot, the start of the name it is for, kNewFileMark and random
/// letters), and removed should a signal end the program. On Windows it is named from
/// the start and opened so that the system deletes it when the program
/// ends, however it ends, until just before it takes its name.
///
/// Its data is written out to the disk before it takes the name, and the
/// directory's names after: a crash at any moment leaves the old file or the
/// new one, and once TakeName says kPlaced, the new one. One named by a
/// crash between its two steps is removed by the next run that replaces the
/// same file (see TakeName).
///
/// States (state()); every method checks it, and does nothing in another
/// (Make and TakeName return kMisused, the others false or null):
///
///   kNone    --Make-->             kWriting: stream() open; the file made
///                                  in the target's place, unnamed or named
///                                  there from the start
///   kWriting --TakeName-->         kNamed on kPlaced and kPlacedNameNotFlushed
///                                  (no stream; the file has the target's
///                                  name); else still kWriting, the content
///                                  readable by ReadAt (on Windows the stream
///                                  is closed by then, stream() null)
///   kWriting --Remove-->           kNone, the file gone
///   kNamed   --Remove-->           kNone, the file kept where it was named
class NewFile {
 public:
  /// A new file named from the start is called after the file it is for:
  /// a dot, as much of that name as leaves room (cut where a character
  /// ends), kNewFileMark and kRandomLetters random letters and digits, in
  /// at most kNameMax bytes (a directory entry's length).
  static constexpr std::size_t kNameMax = 255;
  static constexpr std::string_view kNewFileMark = ".tevra-";
  static constexpr std::size_t kRandomLetters = 6;
  /// A named new file older than this is no run's any more.
  static constexpr int kLeftoverSeconds = 60;
  /// On Windows, runs that name a file of one name take turns at it (the
  /// system's replacement moves the old file aside first); a run waits this
  /// long at most for another's turn, then goes on without.
  static constexpr std::chrono::milliseconds kTurnWait{5000};

  /// What a file of kNewFileMark's pattern for the name tells of itself.
  struct FoundFile {
    bool regular = false;          // not a directory, a link or a device
    bool owned = false;            // this user's (on Windows, any it may delete)
    std::int64_t age_seconds = 0;  // since it was last written
    bool held = false;             // a run under way holds it
  };

  /// True when a crash left it: a regular file of this user's, older than
  /// kLeftoverSeconds, that no run holds.
  static bool IsLeftover(const FoundFile& file);
  /// The letters of the name an unnamed new file is linked to on its way to
  /// replace a file (Linux), so that a crash can leave it only there.
  static constexpr std::string_view kLinkLetters = "linked";
  /// How many names a new file tries before it gives up, where each it
  /// tries is taken.
  static constexpr int kNameAttempts = 8;

  enum class State { kNone, kWriting, kNamed };
  /// How Make ended: kRefused, the place refuses new files (permission, an
  /// append-only directory); kFailed, anything else (no room, no inodes,
  /// no descriptors).
  /// kMisused: Make was called in a state other than kNone, a fault of
  /// the caller's that nothing the system does can give.
  enum class Made { kMade, kRefused, kFailed, kMisused };
  /// How TakeName ended: kTaken, a file took the name meanwhile (where none
  /// was to be replaced) or the file to replace is gone; kElsewhere, the
  /// target's place is another directory, or the file can't be named there
  /// (unnamed where /proc is gone: from then on new files are named from
  /// the start), so a new file made there must take its content; kHeld, another program holds the
  /// file to replace open without sharing its deletion (Windows), which it
  /// may soon let go; kRefusedThere, the place refuses the rename though its
  /// file may be written (a file mounted there, another file system);
  /// kFailed, anything else. The file stays for
  /// another TakeName, or Remove, on all but kPlaced and
  /// kPlacedNameNotFlushed (the file has the name, but the place's names
  /// could not be written out to the disk after).
  enum class Placed {
    kPlaced,
    kPlacedNameNotFlushed,
    kTaken,
    kElsewhere,
    kHeld,
    kRefusedThere,
    kFailed,
    kMisused  // called in a state other than kWriting, or for a target that holds no place
  };
  enum class Naming { kReplacing, kNotReplacing };

  NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  State state() const { return state_; }

  /// Makes a new file in the place of target (kAbsent or kExisting), to be
  /// named as target is: private to this user until TakeAttributesOf, or,
  /// for a file to be made where there is none, as any new file is.
  Made Make(const TargetFile& target);

  /// The buffered stream that writes the new file (through the fault seam).
  std::FILE* stream() const { return state_ == State::kWriting ? stream_ : nullptr; }

  /// Reads at most size bytes at offset of what the stream has written (once
  /// flushed) into bytes; how many were read, nothing on failure.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* bytes, std::size_t size);

  /// Gives the new file exactly what target has at this moment, and
  /// nothing of any file before: its group, permission bits, and on Linux
  /// its extended attributes and ACL (on Windows ReplaceFileW gives its ACL,
  /// attributes and streams). False when one can't be given.
  bool TakeAttributesOf(const TargetFile& target);

  /// Flushes the stream, writes the file's data out to the disk, and gives
  /// it target's name in target's place: over the file there (kReplacing)
  /// or only where there is none (kNotReplacing); then writes the place's
  /// names out. After a replacement, removes the files of kNewFileMark's
  /// pattern for that name that a crash left there (regular files of this
  /// user's, older than kLeftoverSeconds, held by no run): on Linux the one
  /// of kLinkLetters as it is tried, and those of random letters only where
  /// this new file had such a name (see RemoveLeftovers).
  Placed TakeName(const TargetFile& target, Naming naming);

  /// Closes the file and, unless it was named, removes it.
  void Remove();

  /// target (kExisting, a regular file of two links): removes its other
  /// name in its place when that is one NameFor gives for its name, not
  /// held by a run under way (one a crash left between linking a new file
  /// to the name and removing its own name, where the file system has no
  /// rename that never replaces); true when it did. Where new files are
  /// never linked (LinksNewFiles), nothing is done.
  static bool RemoveSecondName(const TargetFile& target);

  /// True when this file is being written unnamed in the directory of
  /// target's place: the system makes unnamed files there, where no run
  /// links a named new file to a second name; false otherwise.
  bool UnnamedIn(const TargetFile& target) const;

  /// True where a new file may be linked to its name (POSIX), so that a
  /// crash can leave it a second name; false where it is moved (Windows).
  static bool LinksNewFiles();

  /// Lets new files be made without a name where the system can (the
  /// default), or not. For tests.
  static void AllowUnnamedFiles(bool allowed);

  /// Random letters and digits for a name, different for runs started
  /// together.
  static NativePath RandomLetters();

  /// The name of a new file named from the start for the file called leaf,
  /// given the random letters.
  static NativePath NameFor(const NativePath& leaf, const NativePath& letters);

  /// True when name is one NameFor gives for leaf.
  static bool IsNameFor(const NativePath& name, const NativePath& leaf);

 private:
  // Each step's system part, called only in the step's own state.
  Made MakeNative(const TargetFile& target);
  std::optional<std::size_t> ReadAtNative(std::uint64_t offset, char* bytes, std::size_t size);
  bool TakeAttributesNative(const TargetFile& target);
  Placed TakeNameNative(const TargetFile& target, Naming naming);
  bool UnnamedInNative(const TargetFile& target) const;
  static bool RemoveSecondNameNative(const TargetFile& target);
  void RemoveLeftovers();
  void CloseNative(bool remove);

  struct Native;
  struct NativeDeleter {
    void operator()(Native* native) const;
  };

  State state_ = State::kNone;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<Native, NativeDeleter> native_;
  // A page: a signature is mostly far smaller, and a larger buffer would
  // only give the heap pages of its own to touch.
  std::array<char, std::size_t{4} * 1024> buffer_;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NEW_FILE_H_
