#include "system/new_file_links.h"

#include <atomic>

namespace tevra {
namespace {

std::atomic<bool> unnamed_files_allowed{true};
// Learned at the first unnamed file that could not be named: the process
// has no /proc (a chroot, a small container), and makes named files.
std::atomic<bool> unnamed_files_unnameable{false};

// A file system or kernel without unnamed files says so in one of these
// (EISDIR and ENOENT: kernels before them, which read O_TMPFILE as
// O_DIRECTORY).
bool NoUnnamedFiles(ErrorKind failure) {
  return failure == ErrorKind::kNotSupported || failure == ErrorKind::kIsDirectory ||
         failure == ErrorKind::kMissing || failure == ErrorKind::kInvalid;
}

// Permission, an append-only directory, a read-only file system: the place
// refuses new files; anything else (no room, no inodes, no descriptors)
// is a failure.
NewFile::Made MadeAfter(ErrorKind failure) {
  return failure == ErrorKind::kDenied || failure == ErrorKind::kNotPermitted ||
                 failure == ErrorKind::kReadOnly
             ? NewFile::Made::kRefused
             : NewFile::Made::kFailed;
}

// A rename that failed: a name taken meanwhile, or a place whose file may
// be written though the rename is refused (a mount point, another file
// system, an append-only directory).
NewFile::Placed PlacedAfter(ErrorKind failure) {
  if (failure == ErrorKind::kExists) return NewFile::Placed::kTaken;
  return failure == ErrorKind::kBusy || failure == ErrorKind::kCrossDevice ||
                 failure == ErrorKind::kNotPermitted
             ? NewFile::Placed::kRefusedThere
             : NewFile::Placed::kFailed;
}

// The ending signals held back for as long as it lives.
class SignalsHeld {
 public:
  explicit SignalsHeld(LinkSteps& steps) : steps_(steps) { steps_.HoldEndingSignals(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { steps_.LetEndingSignalsCome(); }

 private:
  LinkSteps& steps_;
};

NativePath Linking() {
  return NativePath(NewFile::kLinkLetters.begin(), NewFile::kLinkLetters.end());
}

}  // namespace

void LinkedNewFile::AllowUnnamedFiles(bool allowed) {
  unnamed_files_allowed.store(allowed);
  if (allowed) unnamed_files_unnameable.store(false);
}

NewFile::Made LinkedNewFile::Make(const Place& place, bool existing) {
  directory_identity_ = place.identity;
  leaf_ = place.leaf;
  const std::uint32_t mode = existing ? 0600 : 0666;
  if (unnamed_files_allowed.load() && !unnamed_files_unnameable.load()) {
    const LinkSteps::Opened made = steps_.MakeUnnamed(place.directory, mode);
    fd_ = made.fd;
    if (fd_ != -1) return NewFile::Made::kMade;
    if (!NoUnnamedFiles(made.failure)) return MadeAfter(made.failure);
  }
  directory_ = steps_.Duplicate(place.directory);
  if (directory_ == -1) return NewFile::Made::kFailed;
  for (int attempt = 0; fd_ == -1 && attempt < NewFile::kNameAttempts; ++attempt) {
    name_ = NewFile::NameFor(leaf_, NewFile::RandomLetters());
    random_names_ = true;
    // Made and published with the ending signals held back: one that came
    // in between would leave the file, or remove another's of that name.
    const SignalsHeld held(steps_);
    const LinkSteps::Opened made = steps_.MakeNamed(directory_, name_, mode);
    fd_ = made.fd;
    if (fd_ != -1) {
      steps_.PublishRemoval(directory_, name_.c_str());
      break;
    }
    name_.clear();
    if (made.failure != ErrorKind::kExists) {
      Close(false);
      return MadeAfter(made.failure);
    }
  }
  if (fd_ == -1) {
    Close(false);
    return NewFile::Made::kFailed;
  }
  // A named file is held while the run is under way, however long it is
  // held up: one that no run holds is what a crash left.
  held_ = steps_.HoldShared(fd_);
  return NewFile::Made::kMade;
}

std::size_t LinkedNewFile::Write(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const LinkSteps::Moved put = steps_.Write(fd_, bytes + done, size - done);
    if (put.failure == ErrorKind::kInterrupted) continue;
    if (put.failure != ErrorKind::kNone || put.bytes == 0) break;
    done += put.bytes;
  }
  return done;
}

std::optional<std::size_t> LinkedNewFile::ReadAt(std::uint64_t offset, char* bytes,
                                                 std::size_t size) {
  for (;;) {
    const LinkSteps::Moved got = steps_.ReadAt(fd_, offset, bytes, size);
    if (got.failure == ErrorKind::kNone) return got.bytes;
    if (got.failure != ErrorKind::kInterrupted) return std::nullopt;
  }
}

// The attributes first, an ACL among them, then the group (which clears the
// set-user and set-group bits) and the bits last, which are then as given.
bool LinkedNewFile::TakeAttributes(const OldFacts& old) {
  if (fd_ == -1 || old.descriptor == -1 || !steps_.CopyAttributes(old.descriptor, fd_)) {
    return false;
  }
  const std::optional<LinkSteps::Facts> made = steps_.FactsOf(fd_);
  if (!made) return false;
  if (made->group != old.group && steps_.ChangeGroup(fd_, old.group) != ErrorKind::kNone) {
    return false;
  }
  return steps_.ChangeMode(fd_, old.mode) == ErrorKind::kNone;
}

// An unnamed file is linked straight to a name that must be free, or to a
// name of its own first, which is then renamed over the old file; the
// ending signals are held back from the link on, so that its own name,
// which goes again should the rename fail, is never left by a signal.
NewFile::Placed LinkedNewFile::TakeName(const Place& place, NewFile::Naming naming) {
  if (fd_ == -1 || place.directory == -1) return NewFile::Placed::kFailed;
  if (place.identity != directory_identity_) return NewFile::Placed::kElsewhere;
  // The directory the file was made in, by its identity.
  const int directory = place.directory;
  leaf_ = place.leaf;
  if (steps_.FlushData(fd_) != ErrorKind::kNone) return NewFile::Placed::kFailed;
  const SignalsHeld held(steps_);
  bool linked_here = false;
  if (name_.empty()) {
    const NewFile::Placed linked = LinkUnnamed(directory, naming);
    if (linked != NewFile::Placed::kPlaced) return linked;
    linked_here = !name_.empty();
  }
  if (!name_.empty()) {
    const bool replacing = naming == NewFile::Naming::kReplacing;
    ErrorKind failure = steps_.Rename(directory, name_, place.leaf, replacing);
    if (failure == ErrorKind::kInvalid && !replacing) {
      // A file system that knows no RENAME_NOREPLACE (FUSE, NFS): a link
      // never replaces either, and the new file's own name goes after.
      failure = steps_.Link(directory, name_, place.leaf);
      if (failure == ErrorKind::kNone) steps_.Unlink(directory, name_);
    }
    if (failure != ErrorKind::kNone) {
      if (linked_here) {
        // Unnamed again, the file needs no directory of its own to be
        // removed, however the run ends.
        steps_.Unlink(directory, name_);
        name_.clear();
        if (held_) steps_.LetGo(fd_);
        held_ = false;
      }
      return PlacedAfter(failure);
    }
    steps_.PublishRemoval(-1, nullptr);
    name_.clear();
    if (held_) steps_.LetGo(fd_);
    held_ = false;
  }
  // A directory open only as a path can't be flushed (EBADF), nor one on
  // a file system that keeps no such thing (EINVAL): its names are as
  // written as they will be.
  const ErrorKind flushed = steps_.FlushNames(directory);
  const bool kept = flushed == ErrorKind::kNone || flushed == ErrorKind::kBadDescriptor ||
                    flushed == ErrorKind::kInvalid;
  placed_ = true;
  if (naming == NewFile::Naming::kReplacing) RemoveLeftovers(directory);
  return kept ? NewFile::Placed::kPlaced : NewFile::Placed::kPlacedNameNotFlushed;
}

// kPlaced when the unnamed file has the name where it is not replacing,
// or a name of its own (name_) to be renamed.
NewFile::Placed LinkedNewFile::LinkUnnamed(int directory, NewFile::Naming naming) {
  // Without /proc (gone since the file was made) an unnamed file can't be
  // named: a named one made in its place takes its content.
  const auto unnameable = [&](ErrorKind failure) {
    if (failure != ErrorKind::kMissing || steps_.UnnamedFilesNameable()) return false;
    unnamed_files_unnameable.store(true);
    return true;
  };
  if (naming == NewFile::Naming::kNotReplacing) {
    const ErrorKind failure = steps_.LinkUnnamed(fd_, directory, leaf_);
    if (failure == ErrorKind::kNone) return NewFile::Placed::kPlaced;
    if (unnameable(failure)) return NewFile::Placed::kElsewhere;
    return failure == ErrorKind::kExists ? NewFile::Placed::kTaken : NewFile::Placed::kFailed;
  }
  // The name of its own is first the one kept for linking, held while it
  // has it: a crash before the rename leaves a file there and nowhere
  // else, which the next run that replaces the output finds by that name,
  // and no run need look through the directory. Should another run hold
  // that name, one of random letters does.
  held_ = steps_.HoldShared(fd_);
  for (int attempt = 0;; ++attempt) {
    if (attempt >= NewFile::kNameAttempts) return NewFile::Placed::kFailed;
    const bool kept_for_linking = attempt < 2;
    NativePath name =
        NewFile::NameFor(leaf_, kept_for_linking ? Linking() : NewFile::RandomLetters());
    const ErrorKind failure = steps_.LinkUnnamed(fd_, directory, name);
    if (failure == ErrorKind::kNone) {
      name_ = std::move(name);
      random_names_ = random_names_ || !kept_for_linking;
      return NewFile::Placed::kPlaced;
    }
    if (unnameable(failure)) return NewFile::Placed::kElsewhere;
    if (failure != ErrorKind::kExists) return NewFile::Placed::kFailed;
    // Held by a run under way, or young: random letters next.
    if (attempt == 0 && !RemoveIfLeftover(directory, name)) ++attempt;
  }
}

// A run holds its new file with a lock while it has such a name: one that
// no run holds is what a crash left (NewFile::IsLeftover).
bool LinkedNewFile::RemoveIfLeftover(int directory, const NativePath& name) {
  const int left = steps_.OpenToLook(directory, name);
  if (left == -1) return false;
  NewFile::FoundFile found;
  const std::optional<LinkSteps::Facts> facts = steps_.FactsOf(left);
  if (facts) {
    found.regular = facts->regular;
    found.owned = facts->owner == steps_.User();
    found.age_seconds = steps_.Now() - facts->modified;
    found.held = !steps_.HoldWhole(left);
  }
  bool removed = false;
  if (facts && NewFile::IsLeftover(found)) {
    const std::optional<FileIdentity> there = steps_.IdentityAt(directory, name);
    removed =
        there && *there == facts->identity && steps_.Unlink(directory, name) == ErrorKind::kNone;
  }
  steps_.Close(left);
  return removed;
}

// Files of random names are looked for only where this run made one: where
// new files are named from the start (where a run that fails in any way can
// leave one), or where the name kept for linking was held.
void LinkedNewFile::RemoveLeftovers(int directory) {
  if (!random_names_) return;
  for (const NativePath& name : steps_.NamesIn(directory)) {
    if (NewFile::IsNameFor(name, leaf_)) RemoveIfLeftover(directory, name);
  }
}

bool LinkedNewFile::UnnamedIn(const Place& place) const {
  return fd_ != -1 && !placed_ && name_.empty() && place.directory != -1 &&
         place.identity == directory_identity_;
}

// A new file under way is held (see Make): one that no run holds is what a
// crash left.
bool LinkedNewFile::RemoveSecondName(LinkSteps& steps, const Place& place,
                                     const FileIdentity& target) {
  if (place.directory == -1) return false;
  for (const NativePath& name : steps.NamesIn(place.directory)) {
    if (!NewFile::IsNameFor(name, place.leaf)) continue;
    const std::optional<FileIdentity> there = steps.IdentityAt(place.directory, name);
    if (!there || *there != target) continue;
    const int left = steps.OpenToLook(place.directory, name);
    if (left == -1) return false;
    const bool removed =
        steps.HoldWhole(left) && steps.Unlink(place.directory, name) == ErrorKind::kNone;
    steps.Close(left);
    return removed;
  }
  return false;
}

void LinkedNewFile::Close(bool remove) {
  if (!name_.empty()) {
    if (remove) steps_.Unlink(directory_, name_);
    steps_.PublishRemoval(-1, nullptr);
  }
  if (fd_ != -1) steps_.Close(fd_);
  if (directory_ != -1) steps_.Close(directory_);
  fd_ = -1;
  directory_ = -1;
  directory_identity_ = FileIdentity();
  name_.clear();
  leaf_.clear();
  held_ = false;
  random_names_ = false;
  placed_ = false;
}

}  // namespace tevra
