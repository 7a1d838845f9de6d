#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "system/ending_signals_posix.h"
#include "system/extended_attributes.h"
#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"
#include "system/new_file.h"

namespace tevra {
namespace {

std::atomic<bool> unnamed_files_allowed{true};

// The stream's writes, through the fault seam. A short write marks the
// stream failed, as a full disk does.
ssize_t WriteThrough(void* cookie, const char* bytes, std::size_t size) {
  const int fd = *static_cast<const int*>(cookie);
  const std::size_t room = RoomFor(SystemCall::kWrite, size);
  std::size_t done = 0;
  while (done < room) {
    const ssize_t put =
        Checked(SystemCall::kWrite, [&] { return write(fd, bytes + done, room - done); });
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  if (done == 0 && size > 0) {
    if (room == 0) errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(done);
}

// The descriptor is closed by the new file itself, after the stream.
int KeepOpen(void*) { return 0; }

// A file system or kernel without unnamed files says so in one of these.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == ENOENT || error == EINVAL;
}

// Removes the file of the new files' pattern at name in directory when a
// crash left it (NewFile::IsLeftover; a run holds its new file with a lock
// while it has such a name); true when it did.
bool RemoveIfLeftover(int directory, const char* name) {
  const int left =
      openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (left == -1) return false;
  struct stat info {};
  struct stat there {};
  NewFile::FoundFile found;
  if (fstat(left, &info) == 0) {
    found.regular = S_ISREG(info.st_mode);
    found.owned = info.st_uid == geteuid();
    found.age_seconds = std::time(nullptr) - info.st_mtime;
    found.held = flock(left, LOCK_EX | LOCK_NB) != 0;
  }
  const bool removed =
      NewFile::IsLeftover(found) && fstatat(directory, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      IdentityOfStat(there) == IdentityOfStat(info) && unlinkat(directory, name, 0) == 0;
  close(left);
  return removed;
}

NewFile::Made Refusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? NewFile::Made::kRefused
                                                             : NewFile::Made::kFailed;
}

}  // namespace

// The file, and the directory it is made in, held open; its name there
// while it has one, and the name it is for.
struct NewFile::Native {
  int fd = -1;
  int directory = -1;
  FileIdentity directory_identity;
  std::string name;
  std::string leaf;
  bool held = false;          // a named file, locked while under way
  bool random_names = false;  // one of its names had random letters
};

void NewFile::NativeDeleter::operator()(Native* native) const { delete native; }

NewFile::NewFile() : native_(new Native) {}

void NewFile::AllowUnnamedFiles(bool allowed) { unnamed_files_allowed.store(allowed); }

NewFile::Made NewFile::MakeNative(const TargetFile& target) {
  Native& native = *native_;
  const Place& place = target.place();
  native.directory = fcntl(place.directory, F_DUPFD_CLOEXEC, 0);
  if (native.directory == -1) return Made::kFailed;
  native.directory_identity = place.identity;
  native.leaf = place.leaf;
  // Private until it is given what the old file has; a file made where
  // there was none is like any new file.
  const mode_t mode = target.found() == TargetFile::Found::kExisting ? 0600 : 0666;
  // An unnamed file is named through /proc, which a chroot may lack.
  if (unnamed_files_allowed.load() && access("/proc/self/fd", F_OK) == 0) {
    // Read and write: should it not take the name, its content is copied.
    native.fd = Checked(SystemCall::kMakeFile, [&] {
      return openat(native.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
    });
    if (native.fd == -1 && !NoUnnamedFiles(errno)) {
      const Made made = Refusal(errno);
      CloseNative(false);
      return made;
    }
  }
  for (int attempt = 0; native.fd == -1 && attempt < kNameAttempts; ++attempt) {
    native.name = NameFor(native.leaf, RandomLetters());
    // Made and published with the ending signals held back: one that came
    // in between would leave the file, or remove another's of that name.
    const EndingSignalsHeld held;
    native.fd = Checked(SystemCall::kMakeFile, [&] {
      return openat(native.directory, native.name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    });
    native.random_names = true;
    const int error = errno;
    if (native.fd != -1) {
      PublishRemoval(RemovalSlot::kNewFile, native.directory, native.name.c_str());
      break;
    }
    native.name.clear();
    if (error != EEXIST) {
      CloseNative(false);
      return Refusal(error);
    }
  }
  if (native.fd == -1) {
    CloseNative(false);
    return Made::kFailed;
  }
  // A named file is held while the run is under way, however long it is
  // held up: one that no run holds is what a crash left (RemoveLeftovers).
  native.held = !native.name.empty() && flock(native.fd, LOCK_SH | LOCK_NB) == 0;
  stream_ = fopencookie(&native.fd, "w", {nullptr, WriteThrough, nullptr, KeepOpen});
  if (stream_ == nullptr) {
    CloseNative(true);
    return Made::kFailed;
  }
  return Made::kMade;
}

std::optional<std::size_t> NewFile::ReadAt(std::uint64_t offset, char* bytes, std::size_t size) {
  if (state_ == State::kNone) return std::nullopt;
  for (;;) {
    const ssize_t got = pread(native_->fd, bytes, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

// The attributes first, an ACL among them, then the group (which clears the
// set-user and set-group bits) and the bits last, which are then as given.
bool NewFile::TakeAttributesOf(const TargetFile& target) {
  if (state_ != State::kWriting || target.found() != TargetFile::Found::kExisting) return false;
  const int fd = native_->fd;
  const OldFacts old = target.old_facts();
  if (old.descriptor == -1 || !CopyExtendedAttributes(old.descriptor, fd)) return false;
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if (made.st_gid != old.group && Checked(SystemCall::kChangeGroup, [&] {
                                    return fchown(fd, static_cast<uid_t>(-1), old.group);
                                  }) != 0) {
    return false;
  }
  return Checked(SystemCall::kChangeMode, [&] { return fchmod(fd, old.mode); }) == 0;
}

// An unnamed file is linked straight to a name that must be free, or to a
// name of its own first, which is then renamed over the old file; the
// ending signals are held back from the link on, so that the name it gets
// on the way is published for removal only should it stay.
NewFile::Placed NewFile::TakeNameNative(const TargetFile& target, Naming naming) {
  Native& native = *native_;
  const Place& place = target.place();
  if (place.directory == -1) return Placed::kFailed;
  if (place.identity != native.directory_identity) return Placed::kElsewhere;
  const int directory = native.directory;
  native.leaf = place.leaf;
  if (Checked(SystemCall::kFlush, [&] { return fdatasync(native.fd); }) != 0) {
    return Placed::kFailed;
  }
  Flushed(native.fd);
  const EndingSignalsHeld held;
  bool linked_here = false;
  if (native.name.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(native.fd);
    const auto link_to = [&](const std::string& name) {
      return Checked(SystemCall::kLink, [&] {
        return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
      });
    };
    if (naming == Naming::kNotReplacing) {
      if (link_to(place.leaf) != 0) return errno == EEXIST ? Placed::kTaken : Placed::kFailed;
    } else {
      // The name of its own is first the one kept for linking, held while
      // it has it: a crash before the rename leaves a file there and
      // nowhere else, which the next run that replaces the output finds by
      // that name, and no run need look through the directory. Should
      // another run hold that name, one of random letters does.
      native.held = flock(native.fd, LOCK_SH | LOCK_NB) == 0;
      const NativePath linking(kLinkLetters.begin(), kLinkLetters.end());
      for (int attempt = 0; native.name.empty(); ++attempt) {
        if (attempt == kNameAttempts) return Placed::kFailed;
        const bool kept_for_linking = attempt < 2;
        const std::string name = NameFor(native.leaf, kept_for_linking ? linking : RandomLetters());
        if (link_to(name) == 0) {
          native.name = name;
          native.random_names = native.random_names || !kept_for_linking;
          linked_here = true;
        } else if (errno != EEXIST) {
          return Placed::kFailed;
        } else if (attempt == 0 && !RemoveIfLeftover(directory, name.c_str())) {
          ++attempt;  // held by a run under way, or young: random letters next
        }
      }
    }
  }
  if (!native.name.empty()) {
    const unsigned flags = naming == Naming::kNotReplacing ? RENAME_NOREPLACE : 0;
    int renamed = Checked(SystemCall::kRename, [&] {
      return renameat2(directory, native.name.c_str(), directory, place.leaf.c_str(), flags);
    });
    if (renamed != 0 && errno == EINVAL && flags != 0) {
      // A file system that knows no RENAME_NOREPLACE (FUSE, NFS): a link
      // never replaces either, and the new file's own name goes after.
      renamed = Checked(SystemCall::kLink, [&] {
        return linkat(directory, native.name.c_str(), directory, place.leaf.c_str(), 0);
      });
      if (renamed == 0) unlinkat(directory, native.name.c_str(), 0);
    }
    if (renamed != 0) {
      const int error = errno;
      // Named here and kept for now: a signal must find it to remove it.
      if (linked_here) PublishRemoval(RemovalSlot::kNewFile, directory, native.name.c_str());
      if (error == EEXIST) return Placed::kTaken;
      return error == EBUSY || error == EXDEV || error == EPERM ? Placed::kRefusedThere
                                                                : Placed::kFailed;
    }
    PublishRemoval(RemovalSlot::kNewFile, -1, nullptr);
    native.name.clear();
    if (native.held) flock(native.fd, LOCK_UN);
    native.held = false;
  }
  // A directory open only as a path can't be flushed (EBADF), nor one on
  // a file system that keeps no such thing (EINVAL).
  const int flushed = Checked(SystemCall::kFlush, [&] { return fsync(directory); });
  if (flushed == 0) Flushed(directory);
  return flushed == 0 || errno == EBADF || errno == EINVAL ? Placed::kPlaced
                                                           : Placed::kPlacedNameNotFlushed;
}

// Files of random names are looked for only where this run made one: where
// new files are named from the start (where a run that fails in any way can
// leave one), or where the name kept for linking was held.
void NewFile::RemoveLeftovers() {
  if (!native_->random_names) return;
  const int fd = openat(native_->directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (entry->d_name[0] == '.' && IsNameFor(entry->d_name, native_->leaf)) {
      RemoveIfLeftover(dirfd(entries), entry->d_name);
    }
  }
  closedir(entries);
}

bool NewFile::UnnamedIn(const TargetFile& target) const {
  const Place& place = target.place();
  return state_ == State::kWriting && native_->fd != -1 && native_->name.empty() &&
         place.directory != -1 && place.identity == native_->directory_identity;
}

bool NewFile::LinksNewFiles() { return true; }

// A new file under way is held (see MakeNative): one that no run holds is
// what a crash left.
bool NewFile::RemoveSecondName(const TargetFile& target) {
  const Place& place = target.place();
  if (target.found() != TargetFile::Found::kExisting || place.directory == -1) return false;
  const int fd = openat(place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return false;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return false;
  }
  bool removed = false;
  while (const dirent* entry = readdir(entries)) {
    if (entry->d_name[0] != '.' || !IsNameFor(entry->d_name, place.leaf)) continue;
    struct stat info {};
    if (fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOfStat(info) != target.identity()) {
      continue;
    }
    const int left = openat(dirfd(entries), entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (left != -1 && flock(left, LOCK_EX | LOCK_NB) == 0) {
      removed = unlinkat(dirfd(entries), entry->d_name, 0) == 0;
    }
    if (left != -1) close(left);
    break;
  }
  closedir(entries);
  return removed;
}

void NewFile::CloseNative(bool remove) {
  Native& native = *native_;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!native.name.empty()) {
    if (remove) unlinkat(native.directory, native.name.c_str(), 0);
    PublishRemoval(RemovalSlot::kNewFile, -1, nullptr);
  }
  if (native.fd != -1) close(native.fd);
  if (native.directory != -1) close(native.directory);
  native = Native();
}

}  // namespace tevra
