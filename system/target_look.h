#ifndef TEVRA_SYSTEM_TARGET_LOOK_H_
#define TEVRA_SYSTEM_TARGET_LOOK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "system/file_identity.h"
#include "system/target_file.h"

namespace tevra {

/// What one call told of a file (fstat, or statx of a name, its link
/// followed or not); error is the system's code it failed with (errno), 0
/// when it told the rest. mount and fixed are told by statx only, where the
/// system tells them.
struct NodeFacts {
  enum class Kind { kRegular, kDirectory, kFifo, kLink, kOther };
  int error = 0;
  FileIdentity identity;
  Kind kind = Kind::kOther;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits, set-id and sticky ones too
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::uint64_t mount = 0;  // the mount it was reached through (0: not told)
  bool fixed_told = false;  // whether fixed was told
  bool fixed = false;       // append-only or immutable: no open may write it
};

/// What one call told of a directory itself (statx); error as in NodeFacts.
struct DirectoryFacts {
  int error = 0;
  FileIdentity identity;
  std::uint64_t mount = 0;  // the mount it was opened through (0: not told)
  bool append_only = false;
  bool immutable = false;
};

/// The descriptor one call opened, or -1 and the system's code it failed
/// with.
struct Opened {
  int fd = -1;
  int error = 0;
};

/// What one readlinkat told: the link's text, whole unless it filled the
/// room the call had (PATH_MAX); error as in NodeFacts.
struct LinkText {
  std::string text;
  bool whole = true;
  int error = 0;
};

/// What one read told: the bytes it read (0 at the end), or -1 and the
/// system's code.
struct ReadDone {
  std::int64_t count = -1;
  int error = 0;
};

/// The calls the look at a name makes, each one call that reports what the
/// system said and decides nothing (the POSIX calls, or a fake in tests).
class NameCalls {
 public:
  /// The directory names without a directory part are relative to.
  static constexpr int kWorkingDirectory = -100;

  NameCalls() = default;
  NameCalls(const NameCalls&) = delete;
  NameCalls& operator=(const NameCalls&) = delete;
  virtual ~NameCalls() = default;

  /// Opens path to write it, cutting nothing (O_WRONLY), waiting for a
  /// FIFO's reader only when block is set, making the file (mode 0666)
  /// where there is none when create is set.
  virtual Opened OpenToWrite(const std::string& path, bool block, bool create) = 0;
  /// Opens the directory part in at, for reading or as a path only.
  virtual Opened OpenDirectory(int at, const std::string& part, bool path_only) = 0;
  /// Opens the link leaf in directory itself, as a path only (O_PATH).
  virtual Opened OpenLink(int directory, const std::string& leaf) = 0;
  /// Opens name in directory (never through a link there) to read it,
  /// without waiting; directory -1: opens name as a whole path.
  virtual Opened OpenToRead(int directory, const std::string& name) = 0;
  /// Reads the link leaf in directory (leaf empty: the link that directory
  /// is, opened by OpenLink).
  virtual LinkText ReadLink(int directory, const std::string& leaf) = 0;
  /// What the system tells of the open file fd.
  virtual NodeFacts FactsOf(int fd) = 0;
  /// What the system tells of leaf in directory, a link as itself.
  virtual NodeFacts FactsAt(int directory, const std::string& leaf) = 0;
  /// What the system tells of the file path leads to, links followed.
  virtual NodeFacts FactsOfName(const std::string& path) = 0;
  /// What the system tells of the open directory itself.
  virtual DirectoryFacts FactsOfDirectory(int directory) = 0;
  /// The magic number of the file system that directory is on (-1: not told).
  virtual std::int64_t FileSystemOf(int directory) = 0;
  /// The first byte of the file path (a kernel setting); nothing where it
  /// can't be read.
  virtual std::optional<char> FirstByteOf(const std::string& path) = 0;
  /// The user the program acts as (geteuid).
  virtual std::uint32_t EffectiveUser() = 0;
  /// Makes fd's reads and writes wait again (F_SETFL 0): 0, or the system's code.
  virtual int MakeBlocking(int fd) = 0;
  /// One pread of fd at offset into bytes.
  virtual ReadDone ReadAt(int fd, char* bytes, std::size_t size, std::uint64_t offset) = 0;
  /// Removes the name leaf in directory: 0, or the system's code.
  virtual int Remove(int directory, const std::string& leaf) = 0;
  /// Closes fd.
  virtual void Close(int fd) = 0;
};

/// Links followed at most in a name, as the kernel does.
inline constexpr int kMostLinks = 40;

/// The kernel's setting that holds links in shared sticky directories to
/// its rule (taken as on where it can't be read).
inline constexpr const char* kLinkSetting = "/proc/sys/fs/protected_symlinks";

/// The file system whose directories of descriptor links (/proc/self/fd,
/// where /dev/fd leads) name a process's open files by their numbers.
inline constexpr std::int64_t kProcessFiles = 0x9fa0;  // PROC_SUPER_MAGIC

/// Where Locate found a name's place: the directory, open (the caller's to
/// close; -1 when the place is not known, and then error says why), the
/// name there, the directory's identity and whether it is append-only or
/// immutable; whether a link was followed, and the number of the last
/// descriptor link followed (-1: none).
struct Located {
  int directory = -1;
  std::string leaf;
  FileIdentity identity;
  bool names_fixed = false;
  bool through_link = false;
  int descriptor = -1;
  int error = 0;
};

/// Finds path's place by reading the links of its last part one at a time,
/// each from its own directory, as the kernel follows them, through calls;
/// never follows a link MayFollow refuses, nor more than kMostLinks.
Located Locate(NameCalls& calls, const std::string& path);

/// The kernel's rule for the link open as link in directory: in a sticky
/// directory that anyone may write it is followed only when it is the
/// follower's or the directory's owner's, while kLinkSetting is on.
bool MayFollow(NameCalls& calls, int directory, int link);

/// Opens path to write it, without waiting for a FIFO's reader first: a
/// FIFO with none is opened as if to be made (O_CREAT), which the kernel's
/// rules for shared sticky directories refuse at once, and only then, when
/// wait is set, waited for.
Opened OpenToWrite(NameCalls& calls, const std::string& path, bool wait);

/// For a file of another user's opened through path: opens it once more as
/// a program that makes its file does, so that the kernel may refuse it
/// (fs.protected_regular, fs.protected_fifos): 0 when that open gives the
/// file identity is, else the system's code it failed with (of kind
/// kLocked: it gave another file, the name having changed meanwhile; an
/// empty file it made so is removed).
int OpensAsMade(NameCalls& calls, const std::string& path, const FileIdentity& identity);

/// What looking at a name found (TargetFile's states); fd and facts for
/// kExisting, located for kAbsent and kExisting (a place that does not
/// hold the file opened is not known), error for kRefused.
struct Look {
  TargetFile::Found found = TargetFile::Found::kRefused;
  int error = 0;
  int fd = -1;
  NodeFacts facts;
  bool owned = false;
  Located located;
};

/// Opens path to write it and finds its place, through calls; kRefused
/// with what the system said where it refuses (whatever it left open is
/// closed).
Look LookAt(NameCalls& calls, const std::string& path, bool wait);

/// Makes, empty, the file that the link path leads to, whose place is
/// place; kExisting when the place then holds the regular file opened,
/// else kRefused.
Look MakeThrough(NameCalls& calls, const std::string& path, const Located& place);

/// True when a file made for this run is one the run made: an empty one
/// (what another made just then, and wrote, is not the run's).
bool MadeByThisRun(const NodeFacts& facts);

/// True where path, the name that held looked at, still leads through the
/// same mount to the same file, whose only name is the one in the place
/// held, with the facts that decided what to do with it, and which no open
/// is kept from writing (append-only, immutable). Then held's facts are
/// those read now. False (held unchanged) where anything differs or is not
/// told, or for a file of another user's, whose kernel rules a full look
/// applies.
bool StillLeadsThere(NameCalls& calls, const std::string& path, Look* held);

/// Removes the file identity in place when the place still gives it and
/// it is empty.
void RemoveIfEmpty(NameCalls& calls, const Located& place, const FileIdentity& identity);

/// The start of a file that read_at reads (at most the bytes given, at an
/// offset: how many it read, 0 at the end, negative when it failed), told
/// by the system to be the file now and of size bytes: at most limit bytes,
/// read on through short reads; nothing when now is not the file opened, a
/// read fails or ends before size, or, read whole, it reads on past size.
std::optional<TargetFile::Start> StartOfFile(
    const FileIdentity& now, std::uint64_t size, const FileIdentity& opened, std::uint64_t limit,
    const std::function<std::int64_t(char* bytes, std::size_t size, std::uint64_t offset)>&
        read_at);

/// The start of the file identity, read through a descriptor of its own
/// (from place where known, else through path): at most limit bytes, and
/// its size; nothing when it can't be read, is another file by now or,
/// read whole, reads on past its size (a file of proc or sysfs).
std::optional<TargetFile::Start> StartOf(NameCalls& calls, const std::string& path,
                                         const Located& place, const FileIdentity& identity,
                                         std::uint64_t limit);

/// The open descriptor among descriptor (-1: none), 1 and 2 that holds the
/// file identity; -1 when none does.
int DescriptorHolding(NameCalls& calls, int descriptor, const FileIdentity& identity);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_TARGET_LOOK_H_
