#ifndef TEVRA_SYSTEM_TARGET_FILE_H_
#define TEVRA_SYSTEM_TARGET_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/file.h"
#include "system/file_identity.h"
#include "system/place.h"
#include "system/system_error.h"

namespace tevra {

/// What a name leads to at the moment it is opened: the file the system
/// opens for writing through it (never created or cut there), with its
/// facts as they are then, and the place of its name, the directory it is
/// in and its name there, found from the name given, through links, and
/// checked to hold the file opened. Permission bits, read-only mounts,
/// immutable files and the link protection of shared directories decide as
/// they do for any program. Nothing of it is kept from one opening to the
/// next: what a name leads to is asked again when it is acted on.
///
/// States (found()), and what each holds (the facts not named are empty,
/// error() none, made() false):
///
///   kClosed    nothing
///   kRefused   error(), what the system said; nothing held
///   kAbsent    through_link() where the name is a link to nothing;
///              place(), where it can be told
///   kExisting  the file opened (until TakeForWriting gives it away),
///              identity(), regular(), links(), owned(), marked() and
///              size() as the system told them when it was opened (or at
///              LeadsThereStill; on Windows none but for a file on a disk),
///              place() where it is known, made() while the file is the
///              one the run made through a link, to be removed
///
///   kClosed --Open--> kRefused, kAbsent or kExisting
///   kAbsent --MakeThroughLink--> kExisting, made() where the run made the
///                                link's target (empty; removed by
///                                RemoveMade or a signal that ends the run,
///                                until KeepMade)
///   kExisting --LeadsThereStill--> kExisting, its facts read again
///   kExisting --TakeForWriting--> kExisting, the file now the caller's
///                                 (made() false)
///   any --Close--> kClosed (Open closes first)
///
/// A step called in a state other than its own does nothing and says so
/// apart from anything the system can answer (MakeThroughLink kMisused,
/// TakeForWriting nothing).
class TargetFile {
 public:
  enum class Found { kClosed, kRefused, kAbsent, kExisting };
  /// How MakeThroughLink ended: kRefused, the system refused (or made
  /// something else there); kMisused, not kAbsent through a link whose
  /// place is known.
  enum class Made { kMade, kRefused, kMisused };

  TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  ~TargetFile();

  /// Opens the file that path names for writing, changing nothing in it; a
  /// FIFO waits for its reader when wait is set, else is refused without
  /// one. kRefused: the system refused (permission, a read-only file
  /// system, a directory, a link it won't follow, a missing directory, an
  /// empty name or one with a control character, ...).
  Found Open(const std::string& path, bool wait);

  Found found() const { return found_; }

  /// kRefused: what the system said as it refused (code 0 where it said
  /// nothing: an unusable name).
  SystemError error() const { return error_; }

  /// kExisting: the identity of the file opened.
  const FileIdentity& identity() const { return identity_; }

  /// kExisting: a regular file (not a device, a FIFO, a socket).
  bool regular() const { return regular_; }

  /// kExisting: how many links (names) the file has.
  std::uint64_t links() const { return links_; }

  /// kExisting: the file is this user's (on Windows, whose ACL says who may
  /// do what, any file this user may write).
  bool owned() const { return owned_; }

  /// kExisting: the file is marked to stay what it is (on Windows hidden or
  /// a system file; never on POSIX).
  bool marked() const { return marked_; }

  /// kAbsent, kExisting: a new file may be made in the place and named
  /// there (known, and neither append-only nor immutable).
  bool place_open() const;

  /// kAbsent, kExisting: the place of the name (see Place), while this
  /// holds what it found.
  const Place& place() const;

  /// kExisting: what a new file that replaces the file opened is given of
  /// it (see OldFacts); its descriptor stays this one's.
  OldFacts old_facts() const;

  /// kExisting: the program's own open descriptor that the file opened is,
  /// where the name leads to one: standard output (1) or error (2) when it
  /// is the file they are (as with /dev/stdout, or a file the shell put
  /// there), or the descriptor a name of the system's descriptor links led
  /// to (/dev/fd/3); -1 when none.
  int OwnDescriptor() const;

  /// kExisting: a stream that writes through a copy of OwnDescriptor(),
  /// where the descriptor is (shared with it: its position, its appending);
  /// a null stream when there is none or it can't be copied.
  File OpenOwnDescriptor() const;

  /// kAbsent: the name is a symbolic link that leads to nothing.
  bool through_link() const { return through_link_; }

  /// kAbsent through a link: makes the file the link leads to, empty,
  /// through the system, which refuses links it must not follow; the run
  /// made it (made()), and it is removed should a signal end the run.
  /// kRefused, leaving kAbsent, when the system refuses.
  Made MakeThroughLink();
  bool made() const { return made_; }

  /// Made through a link: keeps it, its content put there (made() is
  /// false from then on).
  void KeepMade();

  /// Made through a link: removes it, where its name still gives it.
  void RemoveMade();

  /// The first bytes of a file, and its whole length.
  struct Start {
    std::string bytes;
    std::uint64_t size = 0;
  };

  /// kExisting, regular: the first bytes of the file as it is now, at most
  /// limit, read through a descriptor of its own on the same file (the one
  /// opened may only be written); nothing when it can't be read, or, read
  /// whole, reads on past its size (a file of proc or sysfs).
  std::optional<Start> ReadStart(std::uint64_t limit) const;

  /// kExisting: its size when it was opened (0 for what is not regular).
  std::uint64_t size() const { return size_; }

  /// kExisting: looks at the name again: true where it still leads, through
  /// the same mount, to the file opened, in the same place, as the file's
  /// only name, with the same kind, owner and mode, not made append-only or
  /// immutable, in a directory that still lets names change as it did; the
  /// file's facts are then those read now. False, nothing changed, where
  /// anything differs or can't be told this way: the name is to be opened
  /// again.
  bool LeadsThereStill();

  /// kExisting: gives the file opened, as an unbuffered stream for
  /// writing, to the caller; a null stream when the system fails, nothing
  /// when it is not kExisting or the file was given before. What it knows
  /// of the file stays until Close.
  std::optional<File> TakeForWriting();

  /// Closes what is held (kClosed).
  void Close();

 private:
  // The system's part: the descriptor or handle, the place, what the system
  // told of the file (each system's file defines it).
  struct Native;
  struct NativeDeleter {
    void operator()(Native* native) const;
  };
  // Each step's system part, called only in the step's own state.
  Found OpenNative(bool wait);
  bool LeadsThereStillNative();
  OldFacts OldFactsNative() const;
  int OwnDescriptorNative() const;
  static File OpenCopyNative(int descriptor);
  Made MakeThroughLinkNative();
  static void KeepMadeNative();
  void RemoveMadeNative();
  std::optional<Start> ReadStartNative(std::uint64_t limit) const;
  std::optional<File> TakeForWritingNative();
  void CloseNative();
  // Takes what the system told of the file opened.
  void TakeFacts(const FileIdentity& identity, bool regular, std::uint64_t links, bool owned,
                 std::uint64_t size);

  std::string path_;
  Found found_ = Found::kClosed;
  SystemError error_;
  FileIdentity identity_;
  bool regular_ = false;
  std::uint64_t links_ = 0;
  bool owned_ = false;
  bool marked_ = false;
  bool through_link_ = false;
  bool made_ = false;
  std::uint64_t size_ = 0;
  std::unique_ptr<Native, NativeDeleter> native_;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_TARGET_FILE_H_
