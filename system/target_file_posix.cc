#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/ending_signals_posix.h"
#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"
#include "system/target_file.h"

namespace tevra {
namespace {

// Links followed at most, as the kernel does.
constexpr int kMostLinks = 40;

// The file system whose directories of descriptor links (/proc/self/fd,
// where /dev/fd leads) name a process's open files by their numbers.
constexpr long kProcessFiles = 0x9fa0;  // PROC_SUPER_MAGIC

// The number leaf names in directory when that is a directory of descriptor
// links; -1 otherwise.
int DescriptorNamed(int directory, const std::string& leaf) {
  if (leaf.empty() || leaf.size() > 9 ||
      leaf.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  struct statfs info {};
  if (fstatfs(directory, &info) != 0 || info.f_type != kProcessFiles) return -1;
  return std::stoi(leaf);
}

// Opens the directory part of name (up to its last slash; "." when there is
// none) relative to the directory at: for reading where it may be read,
// else as a path only. -1 on failure.
int OpenDirectoryPart(int at, const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string part = slash == std::string::npos ? "."
                           : slash == 0               ? "/"
                                                      : name.substr(0, slash);
  const int fd = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd != -1 || errno != EACCES) return fd;
  return openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// True when the directory is append-only or immutable; *identity is its
// identity, which one call tells as well.
bool NamesFixed(int directory, FileIdentity* identity) {
  struct statx info {};
  if (statx(directory, "", AT_EMPTY_PATH, STATX_INO, &info) != 0) return false;
  *identity = {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
               info.stx_ino};
  const std::uint64_t refusing = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (info.stx_attributes & info.stx_attributes_mask & refusing) != 0;
}

// True unless fs.protected_symlinks is 0: the kernel's own setting, which
// is taken as on where it can't be read.
bool LinksProtected() {
  const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  char setting = '1';
  if (fd != -1) {
    if (read(fd, &setting, 1) != 1) setting = '1';
    close(fd);
  }
  return setting != '0';
}

// The kernel's rule for links, kept where the program follows one itself:
// a link in a sticky directory that anyone may write is followed only when
// it is the follower's or the directory owner's. Otherwise errno is EACCES,
// as the kernel leaves it.
bool MayFollow(int directory, int link) {
  struct stat place {};
  struct stat info {};
  if (fstat(directory, &place) != 0 || fstat(link, &info) != 0) return false;
  const mode_t shared = S_ISVTX | S_IWOTH;
  if (info.st_uid == geteuid() || (place.st_mode & shared) != shared ||
      info.st_uid == place.st_uid || !LinksProtected()) {
    return true;
  }
  errno = EACCES;
  return false;
}

}  // namespace

// The descriptor of the file opened, its place, the descriptor link the
// name went through (-1: none), and what the system told of the file when
// it was opened.
struct TargetFile::Native {
  int fd = -1;
  Place place;
  int descriptor = -1;
  struct stat info {};
};

void TargetFile::NativeDeleter::operator()(Native* native) const { delete native; }

TargetFile::TargetFile() : native_(new Native) {}

// The place is found by reading the links of the last part of the name,
// one at a time, from the directory of each, as the kernel follows them;
// the directories' own links are the kernel's to follow. Without /proc,
// and for a name longer than PATH_MAX as a whole path, this still works.
// Where the file opened is known, the place must hold it: the name may have
// changed in between, and then the place is not known.
namespace {

// *descriptor is the number of the last descriptor link followed (-1: none).
bool Locate(const std::string& path, Place* place, bool* through_link, int* descriptor = nullptr) {
  std::string name = path;
  int directory = AT_FDCWD;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    const std::size_t slash = name.rfind('/');
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const int opened = leaf.empty() ? -1 : OpenDirectoryPart(directory, name);
    if (directory != AT_FDCWD) close(directory);
    directory = opened;
    if (directory == -1) return false;
    char target[PATH_MAX];
    const ssize_t length = Checked(SystemCall::kLookUp, [&] {
      return readlinkat(directory, leaf.c_str(), target, sizeof target);
    });
    if (length < 0) {
      place->directory = directory;
      place->leaf = std::move(leaf);
      place->names_fixed = NamesFixed(directory, &place->identity);
      return true;
    }
    if (static_cast<std::size_t>(length) == sizeof target) break;
    // The link is read again through a descriptor of its own, so that the
    // link whose owner is checked is the one followed.
    const int link = openat(directory, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const ssize_t again = link == -1 ? -1 : readlinkat(link, "", target, sizeof target);
    const bool followed =
        again >= 0 && static_cast<std::size_t>(again) < sizeof target && MayFollow(directory, link);
    if (link != -1) close(link);
    if (!followed) break;
    if (descriptor != nullptr) {
      const int named = DescriptorNamed(directory, leaf);
      if (named != -1) *descriptor = named;
    }
    name.assign(target, static_cast<std::size_t>(again));
    *through_link = true;
  }
  if (directory != AT_FDCWD) close(directory);
  return false;
}

// A file of another user's is opened once more as a program that makes its
// file opens it (O_CREAT), so that the kernel may refuse it as it refuses
// that program in a shared sticky directory (fs.protected_regular,
// fs.protected_fifos). True when that open gives the same file; should the
// name have lost it in between, an empty file the open made is removed.
bool OpensAsMade(const std::string& path, const FileIdentity& identity) {
  const int fd = Checked(SystemCall::kOpen, [&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd == -1) return false;
  struct stat info {};
  const bool same = fstat(fd, &info) == 0 && IdentityOfStat(info) == identity;
  Place place;
  bool link = false;
  if (!same && S_ISREG(info.st_mode) && info.st_size == 0 && info.st_uid == geteuid() &&
      Locate(path, &place, &link)) {
    struct stat there {};
    if (fstatat(place.directory, place.leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentityOfStat(there) == IdentityOfStat(info)) {
      unlinkat(place.directory, place.leaf.c_str(), 0);
    }
    close(place.directory);
  }
  close(fd);
  return same;
}

// A FIFO with no reader yet is opened as if to be made first, without
// waiting (the kernel then answers ENXIO where it lets this user open it):
// only then is its reader waited for, so that the kernel's rules for shared
// sticky directories refuse it at once, never after a wait.
int OpenToWrite(const std::string& path, bool wait) {
  const auto open_to_write = [&](int flags) {
    return Checked(SystemCall::kOpen,
                   [&] { return open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags); });
  };
  const int fd = open_to_write(O_NONBLOCK);
  if (fd != -1 || errno != ENXIO || !wait) return fd;
  const int probe = open_to_write(O_CREAT | O_NONBLOCK);
  if (probe != -1) {
    close(probe);
  } else if (errno != ENXIO) {
    return -1;
  }
  return open_to_write(0);
}

}  // namespace

TargetFile::Found TargetFile::OpenNative(bool wait) {
  Native& native = *native_;
  const int fd = OpenToWrite(path_, wait);
  bool link = false;
  if (fd == -1) {
    // A file another run made at the name meanwhile is what the end of
    // this run finds there.
    if (errno != ENOENT || !Locate(path_, &native.place, &link)) return Found::kRefused;
    through_link_ = link;
    return Found::kAbsent;
  }
  native.fd = fd;
  // A regular file's writes never wait: only another kind loses O_NONBLOCK.
  if (fstat(fd, &native.info) != 0 ||
      (!S_ISREG(native.info.st_mode) && fcntl(fd, F_SETFL, 0) != 0)) {
    return Found::kRefused;
  }
  identity_ = IdentityOfStat(native.info);
  regular_ = S_ISREG(native.info.st_mode);
  links_ = native.info.st_nlink;
  owned_ = native.info.st_uid == geteuid();
  size_ = regular_ ? static_cast<std::uint64_t>(native.info.st_size) : 0;
  if (!owned_ && (regular_ || S_ISFIFO(native.info.st_mode)) && !OpensAsMade(path_, identity_)) {
    return Found::kRefused;
  }
  if (regular_ && Locate(path_, &native.place, &link, &native.descriptor)) {
    struct stat there {};
    if (Checked(SystemCall::kLookUp,
                [&] {
                  return fstatat(native.place.directory, native.place.leaf.c_str(), &there,
                                 AT_SYMLINK_NOFOLLOW);
                }) != 0 ||
        IdentityOfStat(there) != identity_) {
      close(native.place.directory);
      native.place.directory = -1;
    }
  }
  return Found::kExisting;
}

const Place& TargetFile::place() const { return native_->place; }

OldFacts TargetFile::old_facts() const {
  if (found_ != Found::kExisting) return {};
  return {native_->fd, static_cast<std::uint32_t>(native_->info.st_gid),
          static_cast<std::uint32_t>(native_->info.st_mode & 07777)};
}

bool TargetFile::place_open() const {
  return (found_ == Found::kAbsent || found_ == Found::kExisting) &&
         native_->place.directory != -1 && !native_->place.names_fixed;
}

namespace {

bool DescriptorHolds(int descriptor, const FileIdentity& identity) {
  struct stat info {};
  return fstat(descriptor, &info) == 0 && IdentityOfStat(info) == identity;
}

}  // namespace

// Standard output and error are known by the file they are (the shell may
// have put the output file there), any other by the descriptor link the name
// went through.
int TargetFile::OwnDescriptor() const {
  if (found_ != Found::kExisting) return -1;
  for (const int descriptor : {native_->descriptor, 1, 2}) {
    if (descriptor != -1 && DescriptorHolds(descriptor, identity_)) return descriptor;
  }
  return -1;
}

File TargetFile::OpenOwnDescriptor() const {
  const int descriptor = OwnDescriptor();
  if (descriptor == -1) return File();
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy == -1) return File();
  std::FILE* stream = fdopen(copy, "wb");
  if (stream == nullptr) {
    close(copy);
    return File();
  }
  return File(stream);
}

bool TargetFile::MakeThroughLink() {
  if (found_ != Found::kAbsent || !through_link_ || native_->place.directory == -1) return false;
  Native& native = *native_;
  const EndingSignalsHeld held;
  const int fd = Checked(SystemCall::kOpen, [&] {
    return open(path_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd == -1) return false;
  struct stat there {};
  if (fstat(fd, &native.info) != 0 || fcntl(fd, F_SETFL, 0) != 0 ||
      fstatat(native.place.directory, native.place.leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      IdentityOfStat(there) != IdentityOfStat(native.info) || !S_ISREG(native.info.st_mode)) {
    close(fd);
    return false;
  }
  native.fd = fd;
  identity_ = IdentityOfStat(native.info);
  regular_ = true;
  links_ = native.info.st_nlink;
  owned_ = native.info.st_uid == geteuid();
  size_ = static_cast<std::uint64_t>(native.info.st_size);
  // What another made there just then, and wrote, is not the run's.
  made_ = size_ == 0;
  found_ = Found::kExisting;
  if (made_) {
    PublishRemoval(RemovalSlot::kMadeThroughLink, native.place.directory, native.place.leaf.c_str(),
                   &identity_);
  }
  return true;
}

void TargetFile::KeepMade() {
  if (made_) PublishRemoval(RemovalSlot::kMadeThroughLink, -1, nullptr);
  made_ = false;
}

void TargetFile::RemoveMade() {
  if (!made_) return;
  KeepMade();
  // Only an empty file is removed: the run puts its content there by a
  // new file that takes the name, never into the file made.
  struct stat there {};
  if (native_->place.directory != -1 &&
      fstatat(native_->place.directory, native_->place.leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      IdentityOfStat(there) == identity_ && there.st_size == 0) {
    unlinkat(native_->place.directory, native_->place.leaf.c_str(), 0);
  }
  made_ = false;
}

std::optional<TargetFile::Start> TargetFile::ReadStart(std::uint64_t limit) const {
  if (found_ != Found::kExisting || !regular_) return std::nullopt;
  const int fd = native_->place.directory == -1
                     ? open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                     : openat(native_->place.directory, native_->place.leaf.c_str(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd == -1) return std::nullopt;
  std::optional<Start> start;
  struct stat info {};
  if (fstat(fd, &info) == 0 && IdentityOfStat(info) == identity_) {
    start.emplace();
    start->size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t wanted = std::min(limit, start->size);
    start->bytes.resize(static_cast<std::size_t>(wanted));
    for (std::size_t done = 0; done < start->bytes.size();) {
      const ssize_t got = pread(fd, start->bytes.data() + done, start->bytes.size() - done,
                                static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        start.reset();
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    // A file read whole ends at its size; one that reads on (proc's, sysfs's)
    // is not what its size says.
    if (start && start->size <= limit) {
      char more = 0;
      ssize_t after = 0;
      do {
        after = pread(fd, &more, 1, static_cast<off_t>(start->size));
      } while (after < 0 && errno == EINTR);
      if (after != 0) start.reset();
    }
  }
  close(fd);
  return start;
}

File TargetFile::TakeForWriting() {
  if (found_ != Found::kExisting || native_->fd == -1) return File();
  std::FILE* stream = fdopen(native_->fd, "wb");
  if (stream == nullptr) return File();
  native_->fd = -1;
  std::setvbuf(stream, nullptr, _IONBF, 0);
  KeepMade();
  return File(stream);
}

void TargetFile::CloseNative() {
  Native& native = *native_;
  if (native.fd != -1) close(native.fd);
  if (native.place.directory != -1) close(native.place.directory);
  native = Native();
}

}  // namespace tevra
