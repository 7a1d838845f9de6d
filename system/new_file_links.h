#ifndef TEVRA_SYSTEM_NEW_FILE_LINKS_H_
#define TEVRA_SYSTEM_NEW_FILE_LINKS_H_

#include <cstddef>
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
  /// What an open did: the descriptor, or what it met.
  struct Opened {
    int fd = -1;                           // -1 when the call failed
    ErrorKind failure = ErrorKind::kNone;  // what it met then
  };
  /// What a read or write did: how many bytes, and what it met when it
  /// failed (then 0 bytes).
  struct Moved {
    std::size_t bytes = 0;
    ErrorKind failure = ErrorKind::kNone;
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
  /// Writes at most size bytes to fd at its end (through the fault seam's
  /// room: none left is a full disk).
  virtual Moved Write(int fd, const char* bytes, std::size_t size) = 0;
  /// Reads at most size bytes of fd at offset.
  virtual Moved ReadAt(int fd, std::uint64_t offset, char* bytes, std::size_t size) = 0;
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
  /// Removes name from directory.
  virtual ErrorKind Unlink(int directory, const NativePath& name) = 0;
  /// Writes fd's data out to the disk (fdatasync).
  virtual ErrorKind FlushData(int fd) = 0;
  /// Writes directory's names out to the disk (fsync).
  virtual ErrorKind FlushNames(int directory) = 0;
  /// A shared lock on fd (flock), not waited for; true when held.
  virtual bool HoldShared(int fd) = 0;
  /// An exclusive lock on fd, not waited for; true when had.
  virtual bool HoldWhole(int fd) = 0;
  /// Gives fd's lock up.
  virtual void LetGo(int fd) = 0;
  /// A descriptor of directory of its own, -1 when none.
  virtual int Duplicate(int directory) = 0;
  /// Closes fd.
  virtual void Close(int fd) = 0;
  /// Opens what is at name in directory to look at it, following no link
  /// and waiting for nothing.
  virtual int OpenToLook(int directory, const NativePath& name) = 0;
  /// What fd's file tells of itself; nothing when the system can't say.
  virtual std::optional<Facts> FactsOf(int fd) = 0;
  /// The identity of what is at name in directory, not through a link.
  virtual std::optional<FileIdentity> IdentityAt(int directory, const NativePath& name) = 0;
  /// The names in directory (read whole through a descriptor of its own).
  virtual std::vector<NativePath> NamesIn(int directory) = 0;
  /// The user the program runs as (its effective user).
  virtual std::uint32_t User() = 0;
  /// Seconds since 1970.
  virtual std::int64_t Now() = 0;
  /// Gives to from's extended attributes (see CopyExtendedAttributes).
  virtual bool CopyAttributes(int from, int to) = 0;
  /// Gives fd's file that group (fchown).
  virtual ErrorKind ChangeGroup(int fd, std::uint32_t group) = 0;
  /// Gives fd's file those permission bits (fchmod).
  virtual ErrorKind ChangeMode(int fd, std::uint32_t mode) = 0;
  /// Holds back the signals that end the program, until LetEndingSignalsCome.
  virtual void HoldEndingSignals() = 0;
  /// Lets them come again as before HoldEndingSignals.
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
/// What its fields hold:
///
///   before Make, after Close: fd_ and directory_ -1, no names
///   Make --> unnamed (where the system makes such files and /proc was not
///            found missing): fd_ open, name_ empty, directory_ -1
///        --> named: fd_ open, name_ of NameFor's with random letters in
///            directory_ (a descriptor of its own, so that the name can be
///            removed however long the target holds its own), published
///            for removal by a signal, held_ (a shared lock)
///   TakeName, unnamed, replacing: within the call only, name_ is the name
///            of kLinkLetters (held_) until the rename; should it fail,
///            unnamed again at once
///   TakeName placed: placed_, name_ empty, held_ false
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
  /// Writes bytes at the file's end, going on after a short write or a
  /// signal; how many it wrote before a failure (all of them when none).
  std::size_t Write(const char* bytes, std::size_t size);
  /// Reads at most size bytes at offset, going on after a signal; nothing
  /// on failure.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* bytes, std::size_t size);
  /// Gives the file old's extended attributes, group and mode, in that order.
  bool TakeAttributes(const OldFacts& old);
  /// Writes the data out and gives the file place's name (see
  /// NewFile::TakeName), then, after a replacement, removes what a crash
  /// left where this file had a name of random letters.
  NewFile::Placed TakeName(const Place& place, NewFile::Naming naming);
  /// True when the file is unnamed in place's directory, not yet placed.
  bool UnnamedIn(const Place& place) const;
  /// Closes what is held, first removing the file's name of its own when
  /// remove is set (withdrawing it from the signals' removal either way).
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
  bool placed_ = false;        // it has the name it was for
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NEW_FILE_LINKS_H_
