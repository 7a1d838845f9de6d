#ifndef TEVRA_SYSTEM_TARGET_OPEN_H_
#define TEVRA_SYSTEM_TARGET_OPEN_H_

#include <cstdint>
#include <optional>

#include "system/file_identity.h"
#include "system/native_path.h"
#include "system/system_error.h"
#include "system/target_file.h"

namespace tevra {

/// The calls with which TargetFile opens its name where the system follows
/// the name's links itself (Windows), one system call each: each makes its
/// call and reports what the system said, deciding nothing. A test gives a
/// fake.
class OpenCalls {
 public:
  /// What a call said: whether it did what it was asked, else its kind and
  /// the system's own code.
  struct Said {
    bool done = false;
    ErrorKind kind = ErrorKind::kNone;
    std::uint32_t code = 0;
  };
  /// What the system told of the file opened; told false where it told
  /// nothing.
  struct Told {
    bool told = false;
    std::uint32_t attributes = 0;
    FileIdentity identity;
    std::uint64_t links = 0;
    std::uint64_t size = 0;
  };
  /// What a link holds as the system keeps it, and whether it is relative
  /// to the link's folder.
  struct Link {
    NativePath target;
    bool relative = false;
  };

  OpenCalls() = default;
  OpenCalls(const OpenCalls&) = delete;
  OpenCalls& operator=(const OpenCalls&) = delete;
  virtual ~OpenCalls() = default;

  /// Opens the name to write it, links followed and nothing made or cut
  /// (the calls hold it where done).
  virtual Said OpenToWrite() = 0;
  /// True when the file opened is a file on a disk.
  virtual bool OnDisk() = 0;
  /// What the system tells of the file opened.
  virtual Told FactsOfOpened() = 0;
  /// The whole path the system has for the file opened; empty where it
  /// tells none.
  virtual NativePath NameOfOpened() = 0;
  /// The attributes of the name itself (a link as itself); nothing where
  /// the system tells none.
  virtual std::optional<std::uint32_t> AttributesOfName() = 0;
  /// The whole path of the name, from the current folder; empty where it
  /// can't be told.
  virtual NativePath WholeName() = 0;
  /// What the symbolic link at path holds; nothing where path is no
  /// symbolic link or it can't be read.
  virtual std::optional<Link> ReadLink(const NativePath& path) = 0;
  /// Asks for the attributes of path: done where something is there.
  virtual Said LookAt(const NativePath& path) = 0;
};

/// What opening the name found (see TargetFile): its state, whether the
/// name is a link to nothing, the place (folder empty where it is not
/// known), and for a file on a disk what the system told of it.
struct Opening {
  TargetFile::Found found = TargetFile::Found::kRefused;
  bool through_link = false;
  NativePath folder;
  NativePath leaf;
  bool regular = false;
  FileIdentity identity;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  bool marked = false;
};

/// Splits a whole path into its folder (with its separator) and its leaf;
/// nothing where it has no leaf.
std::optional<std::pair<NativePath, NativePath>> SplitLeaf(const NativePath& path);

/// Opens the name through calls: where it opens, kExisting (a file on a
/// disk that is no folder with its facts and place); where nothing is
/// there, kAbsent, with the place of a plain name, or of a link's target
/// where that is told and still nothing; else kRefused.
Opening OpenName(OpenCalls& calls);

/// The whole path a file's start is read through, by its place (folder
/// and leaf) where that is known; nothing where it is not (folder empty),
/// and the name as given is opened instead.
std::optional<NativePath> PathToRead(const NativePath& folder, const NativePath& leaf);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_TARGET_OPEN_H_
