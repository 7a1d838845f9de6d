#ifndef TEVRA_SYSTEM_NEW_FILE_LINKS_H_
#define TEVRA_SYSTEM_NEW_FILE_LINKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/file_identity.h"
#include "system/new_file.h"
#include "system/place.h"
#include "system/system_error.h"

namespace tevra {

/// The steps a new file is made, named and cleaned up with where new files
/// are linked to their names (POSIX), one system call each (a directory's
/// names, read whole, are one): each makes its call and reports what the
/// system said, deciding nothing. Descriptors are the system's (-1: none).
/// A test gives a fake.
class LinkSteps {
 public:
  struct Opened {
    int fd = -1;                           // -1 when the call failed
    ErrorKind failure = ErrorKind::kNone;  // what it met then
  };
  /// What a file tells of itself (fstat).
  struct Facts {
    bool regular = false;
    std::uint32_t owner = 0;
    std::int64_t modified = 0;  // seconds since 1970, when last written
    FileIdentity identity;
    std::uint32_t group = 0;
  };

  LinkSteps() = default;
  LinkSteps(const LinkSteps&) = delete;
  LinkSteps& operator=(const LinkSteps&) = delete;
  virtual ~LinkSteps() = default;

  /// Makes a file without a name in directory (O_TMPFILE), open to read
  /// and write.
  virtual Opened MakeUnnamed(int directory, std::uint32_t mode) = 0;
  /// Makes a file at name in directory where there is none (O_EXCL).
  virtual Opened MakeNamed(int directory, const NativePath& name, std::uint32_t mode) = 0;
  /// Gives the unnamed file fd the name in directory (a link through /proc).
  virtual ErrorKind LinkUnnamed(int fd, int directory, const NativePath& name) = 0;
  /// True when /proc/self/fd is there, through which unnamed files are named.
  virtual bool UnnamedFilesNameable() = 0;
  /// Gives the file at from the name to as well, where to is free.
  virtual ErrorKind Link(int directory, const NativePath& from, const NativePath& to) = 0;
  /// Renames from to to, over a file there or (replacing false) only where
  /// there is none (RENAME_NOREPLACE).
  virtual ErrorKind Rename(int directory, const NativePath& from, const NativePath& to,
                           bool replacing) = 0;
  virtual ErrorKind Unlink(int directory, const NativePath& name) = 0;
  /// Writes fd's data out to the disk (fdatasync).
  virtual ErrorKind FlushData(int fd) = 0;
  /// Writes directory's names out to the disk (fsync).
  virtual ErrorKind FlushNames(int directory) = 0;
  /// A shared lock on fd (flock), not waited for; true when held.
  virtual bool HoldShared(int fd) = 0;
  /// An exclusive lock on fd, not waited for; true when had.
  virtual bool HoldWhole(int fd) = 0;
  virtual void LetGo(int fd) = 0;
  /// A descriptor of directory of its own, -1 when none.
  virtual int Duplicate(int directory) = 0;
  virtual void Close(int fd) = 0;
  /// Opens what is at name in directory to look at it, following no link
  /// and waiting for nothing.
  virtual int OpenToLook(int directory, const NativePath& name) = 0;
  virtual std::optional<Facts> FactsOf(int fd) = 0;
  /// The identity of what is at name in directory, not through a link.
  virtual std::optional<FileIdentity> IdentityAt(int directory, const NativePath& name) = 0;
  /// The names in directory (read whole through a descriptor of its own).
  virtual std::vector<NativePath> NamesIn(int directory) = 0;
  /// The user the program runs as (its effective user).
  virtual std::uint32_t User() = 0;
  /// Seconds since 1970.
  virtual std::int64_t Now() = 0;
  virtual bool CopyAttributes(int from, int to) = 0;
  virtual ErrorKind ChangeGroup(int fd, std::uint32_t group) = 0;
  virtual ErrorKind ChangeMode(int fd, std::uint32_t mode) = 0;
  /// Holds back, or lets come, the signals that end the program.
  virtual void HoldEndingSignals() = 0;
  virtual void LetEndingSignalsCome() = 0;
  /// Makes removing name in directory what such a signal does first (a
  /// null name: nothing); name stays as it is until then.
  virtual void PublishRemoval(int directory, const NativeChar* name) = 0;
};

/// What a new file decides where new files are linked to their names:
/// the way it is made, the name it takes and how, what each failure means
/// and what a crash may have left. See NewFile for what each step does;
/// LinkedNewFile makes its calls through steps, which outlives it.
///
/// Made: unnamed (fd() open, no name) where the system makes such files
/// and names them through /proc; else named (a name of NameFor's with
/// random letters, the directory held by a descriptor of its own, so that
/// the name can be removed however long the target holds its own; the file
/// held with a shared lock). On its way to replace a file, an unnamed file
/// is linked to the name of kLinkLetters (held while it has it), renamed
/// over the old file, or, should the rename fail, unnamed again at once.
class LinkedNewFile {
 public:
  explicit LinkedNewFile(LinkSteps& steps) : steps_(steps) {}
  LinkedNewFile(const LinkedNewFile&) = delete;
  LinkedNewFile& operator=(const LinkedNewFile&) = delete;
  ~LinkedNewFile() { Close(false); }

  /// Makes the file in place, private to this user (0600) to replace a
  /// file (existing), else as any new file is (0666 less the umask).
  NewFile::Made Make(const Place& place, bool existing);
  /// The file's descriptor, -1 before Make.
  int fd() const { return fd_; }
  /// Gives the file old's extended attributes, group and mode, in that order.
  bool TakeAttributes(const OldFacts& old);
  /// Writes the data out and gives the file place's name (see
  /// NewFile::TakeName), then, after a replacement, removes what a crash
  /// left where this file had a name of random letters.
  NewFile::Placed TakeName(const Place& place, NewFile::Naming naming);
  /// True when the file is unnamed in place's directory.
  bool UnnamedIn(const Place& place) const;
  /// Closes what is held, removing the file's name unless it was placed.
  void Close(bool remove);

  /// Removes a second name of target's in place (see NewFile::RemoveSecondName).
  static bool RemoveSecondName(LinkSteps& steps, const Place& place, const FileIdentity& target);
  /// Lets files be made unnamed where the system can, or not; allowing
  /// them forgets that /proc was found missing. For tests.
  static void AllowUnnamedFiles(bool allowed);

 private:
  bool RemoveIfLeftover(int directory, const NativePath& name);
  void RemoveLeftovers(int directory);
  NewFile::Placed LinkUnnamed(int directory, NewFile::Naming naming);

  LinkSteps& steps_;
  int fd_ = -1;
  int directory_ = -1;  // a named file's directory, its own descriptor
  FileIdentity directory_identity_;
  NativePath name_;  // while it has one of its own
  NativePath leaf_;
  bool held_ = false;          // locked shared while it has a name of its own
  bool random_names_ = false;  // one of its names had random letters
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NEW_FILE_LINKS_H_
