#ifndef TEVRA_SYSTEM_REPLACE_FILE_H_
#define TEVRA_SYSTEM_REPLACE_FILE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file.h"
#include "system/file_identity.h"
#include "system/file_lock.h"
#include "system/native_path.h"

namespace tevra {

/// A file that the program writes anew, as the system lets this user write
/// it. It is first opened through its name for writing, never created or
/// truncated there, so that permission bits, read-only mounts, immutable
/// files and the link protection of shared directories decide as they do
/// for any program. Where the file opened may be replaced whole, it is
/// written as a new file beside it that takes its place in one step once it
/// is complete, with its permission bits, group and extended attributes (on
/// Windows its ACL, attributes and streams): a reader sees the old content
/// or the new, never a part. On Linux the new file has no name until that
/// step (O_TMPFILE), so that nothing, not even SIGKILL, leaves it behind;
/// where the file system can't make such files, and on Windows, it has a
/// name from the start (a dot, the start of the old file's name, ".tevra-"
/// and a random suffix) and is removed if a signal ends the program or the
/// replacement is abandoned, leaving the old file exactly as it was.
/// Everything else (a device, a FIFO, a file with several links, another
/// user's, one whose group or attributes a new file can't carry, a
/// directory that refuses a new file) is written in place, through the file
/// opened.
///
/// States, and the fields that hold in each (the system's own, in Native,
/// in brackets):
///
///   closed    --Open-->    opened: kExisting (identity_, replaceable_;
///                          [the file opened, its bits and group]),
///                          kAbsent (through_link_) or kRefused (nothing)
///   opened    --Start-->   in place (file_ on the file opened, or made
///                          through a link; in_place_, in_place_lock_,
///                          backup_ when kept) or replacing (file_ on the
///                          new file, replacing_; [the directory, the name
///                          replaced, the new file's name once it has one])
///   replacing --Commit-->  closed, the new file in the old one's place, or
///                          in place, where the place refuses the rename
///   replacing --Abandon--> opened; --a failed Commit--> closed; the new
///                          file gone either way
///   in place  --Commit-->  closed; --Abandon or a failed Commit--> closed,
///                          the old content put back where it was kept
///
/// Where the name leads to another file by the time of Start or Commit,
/// opened moves to what it leads to then (see Start and Commit).
class ReplacementFile {
 public:
  /// The longest that writing a file in place waits for another writer.
  static constexpr std::chrono::seconds kInPlaceWait{10};
  /// The most of a file written in place that is kept to be put back.
  static constexpr std::uint64_t kBackupLimit = std::uint64_t{1} << 20;
  /// A new file named while it is written is called after the old one: a
  /// dot, as much of the old name as leaves room, kNewFileMark and
  /// kRandomLetters random letters and digits, in at most kNameMax
  /// characters (a directory entry's length).
  static constexpr std::size_t kNameMax = 255;
  static constexpr std::string_view kNewFileMark = ".tevra-";
  static constexpr std::size_t kRandomLetters = 6;

  /// What opening the file through its name found.
  enum class Opened { kExisting, kAbsent, kRefused };

  ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  /// Opens the file that path names for writing, changing nothing in it. A
  /// FIFO waits here for its reader. kExisting: a file was opened (its
  /// identity is known); kAbsent: nothing of that name exists (or only a
  /// link to nothing), to be created by Start; kRefused: the system refused
  /// (permission, a read-only file system, a directory, a link it won't
  /// follow, an empty name or one with a NUL, ...).
  Opened Open(const std::string& path);

  /// The name last given to Open, and what opening it found (kRefused
  /// before any Open).
  const std::string& path() const { return path_; }
  Opened opened() const { return opened_; }

  /// The identity of the file opened, or nothing when none was.
  std::optional<FileIdentity> identity() const;

  /// Starts writing the file that the name leads to now: a new file beside
  /// it, or the file itself cut to empty where it must be written in place
  /// (see above). A regular file written in place is locked for the writing
  /// (the usage log's kind of lock, waited for at most kInPlaceWait), so that
  /// runs at once never mix their output, and its old content, where it is
  /// at most kBackupLimit bytes and may be read, is kept to be put back
  /// should the writing fail. Where the name no longer leads to the file
  /// opened (another run or an editor put a new file there, or removed it),
  /// the name is opened again through the system, without waiting for a
  /// FIFO's reader, so that a file no name leads to is never written.
  /// Returns false, changing nothing, when the name is refused or leads to
  /// one of the files in keep_apart, or when the new file can't be made for
  /// any reason other than a directory that refuses it (no room, no inodes,
  /// no descriptors, a missing directory).
  bool Start(const std::vector<FileIdentity>& keep_apart = {});

  /// The file being written, or null when none was started.
  std::FILE* file() const { return file_.get(); }

  /// True when a new file is being written, to replace the old one.
  bool replacing() const { return replacing_; }

  /// Ends the file written; a new one takes the old one's name. Where that
  /// name leads to another file by now, that file is opened through the
  /// system and replaced instead, provided it is one this user may replace
  /// there and not one of the files given to Start. Where the place refuses
  /// the new file its name (a file mounted there, an append-only
  /// directory), the new content is written into the old file in place
  /// instead, and no new file is left. Returns false when a write, the
  /// close or the replacement failed: the new file is gone, and the file
  /// the name leads to is as it was (a file written in place gets its old
  /// content back where that was kept, see Start).
  bool Commit();

  /// Lets new files be made without a name until they take the old one's
  /// place, where the system can (the default), or not. For tests.
  static void AllowUnnamedFiles(bool allowed);

  /// Closes and removes the new file, if there is one; a file written in
  /// place gets its old content back where that was kept, and is closed.
  void Abandon();

 private:
  // How making the new file beside the old one ended.
  enum class Made { kMade, kRefusedHere, kFailed };
  // How finding the name that the file opened has in its directory ended.
  enum class Target { kFound, kMoved, kUnknown };
  // How putting the new file in the old one's place ended: kTaken, the
  // name that led to nothing was just given to another file.
  enum class Placed { kPlaced, kFailed, kInPlace, kTaken };

  // How often a name that moves on is opened again before the run gives up:
  // many runs at once replace it again and again.
  static constexpr int kReopenAttempts = 32;

  bool StartFile();
  bool StartInPlace();
  Placed Place();
  bool WriteInPlaceFrom(File source);
  bool Flushed();
  // Ends writing in place, if the file is written so: puts the old content
  // back, where it was kept, when failed is set.
  void EndInPlace(bool failed);

  // The system's part of each step. OpenName opens path_ into the fields
  // below, waiting for a FIFO's reader or not; AdoptOpened makes file_ the
  // file opened, changing nothing in it, and tells its size when it is a
  // regular file; ReadOpened reads what it holds, at most limit bytes, when
  // it may be read; PutBack closes file_ after writing backup_ into it.
  Opened OpenName(bool wait);
  bool LeadsToOpened() const;
  bool AdoptOpened(std::optional<std::uint64_t>* regular_size);
  std::optional<std::string> ReadOpened(std::uint64_t limit) const;
  bool PutBack();
  bool StartAbsent();
  Target FindTarget();
  bool RenameRefusedThere() const;
  Made MakeNewFile();
  bool CarryAttributes();
  bool NameUnchanged();
  Target Retarget();
  Placed TakesThePlace();
  Placed ReadyToWriteInPlace();
  void Remove();
  void CloseOpened();

  // kNewFileMark and the random letters, different for runs started together.
  static std::string NewFileSuffix();

  // What each system keeps of the file opened and the new file, in a
  // struct of its own (see its file).
  struct Native;
  struct NativeDeleter {
    void operator()(Native* native) const;
  };

  std::string path_;  // the name given
  Opened opened_ = Opened::kRefused;
  bool through_link_ = false;  // kAbsent: the name is a link to nothing
  bool replaceable_ = false;   // a regular file of this user's with one link
  FileIdentity identity_;
  bool replacing_ = false;                // a new file exists, named or not
  std::vector<FileIdentity> keep_apart_;  // what the name may never lead to
  bool in_place_ = false;                 // file_ is the file opened itself
  std::optional<std::string> backup_;     // in place: its old content, when kept
  FileLock in_place_lock_;                // in place: held while it is written
  std::unique_ptr<Native, NativeDeleter> native_;
  std::array<char, std::size_t{16} * 1024> buffer_;  // the stream's, which outlives it
  File file_;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_REPLACE_FILE_H_
