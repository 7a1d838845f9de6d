#include "system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "system/extended_attributes.h"
#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"

namespace tevra {
namespace {

// The signals whose default is to end the program, but for SIGKILL and
// SIGSTOP, which no program can catch; the faults' own signals and the
// real-time ones are added where the handler is installed. SIGPIPE and
// SIGXFSZ are ignored instead (see PrepareStandardStreams), so that a write
// past the file-size limit fails like one on a full disk.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,  SIGUSR2,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSYS,   SIGTRAP,
                                  SIGABRT,   SIGBUS,  SIGSEGV, SIGILL,  SIGFPE,  SIGSTKFLT};

std::atomic<bool> unnamed_files_allowed{true};

// The new file to remove should a signal end the program: its directory and
// its name there. It is published once the file has a name and withdrawn
// before the file is renamed or removed, so the handler never removes
// anything but an unfinished new file.
struct PendingRemoval {
  int directory = -1;
  const char* name = nullptr;
};
PendingRemoval pending_slot;
std::atomic<const PendingRemoval*> pending_removal{nullptr};
static_assert(std::atomic<const PendingRemoval*>::is_always_lock_free);

extern "C" void RemovePendingAndStop(int signal_number) {
  const PendingRemoval* pending = pending_removal.load();
  if (pending != nullptr) unlinkat(pending->directory, pending->name, 0);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : kEndingSignals) sigaddset(&signals, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&signals, signal_number);
  }
  return signals;
}

// Installs the handler for the signals that end a program, except those it
// was started ignoring (as under nohup), which stay ignored, and those that
// have a handler already (one of a test harness, say), which stays. Only a
// named new file needs it.
void RemoveOnEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndStop;
  action.sa_mask = EndingSignals();  // one removal at a time
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (sigismember(&action.sa_mask, signal_number) != 1) continue;
    struct sigaction old_action {};
    if (sigaction(signal_number, &action, &old_action) == 0 && old_action.sa_handler != SIG_DFL) {
      sigaction(signal_number, &old_action, nullptr);
    }
  }
}

// Holds the ending signals back for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t signals = EndingSignals();
    sigprocmask(SIG_BLOCK, &signals, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

std::size_t LeafStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Opens the directory part of path (up to its last slash; the current one
// when there is none) to make files in and rename them; -1 on failure.
int OpenDirectoryOf(const std::string& path) {
  const std::size_t leaf = LeafStart(path);
  const std::string directory = leaf == 0 ? "." : leaf == 1 ? "/" : path.substr(0, leaf - 1);
  return open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The name the system has for the open file fd, by what it tells of the
// descriptor; empty when it tells none (no /proc, not a file of a
// directory).
std::string FinalPath(int fd) {
  std::string path(256, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (;;) {
    const ssize_t length = readlink(self.c_str(), path.data(), path.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  return path[0] == '/' ? path : std::string();
}

// True when the directory part of path is the directory open as directory.
bool IsDirectoryOf(const std::string& path, int directory) {
  const int opened = OpenDirectoryOf(path);
  if (opened == -1) return false;
  struct stat first {};
  struct stat second {};
  const bool same = fstat(opened, &first) == 0 && fstat(directory, &second) == 0 &&
                    IdentityOfStat(first) == IdentityOfStat(second);
  close(opened);
  return same;
}

// A name for the new file beside target: a dot, the start of target's name
// (so that the whole fits in a directory entry) and suffix.
std::string NewFileName(const std::string& target, const std::string& suffix) {
  return "." + target.substr(0, ReplacementFile::kNameMax - 1 - suffix.size()) + suffix;
}

}  // namespace

// The file opened and the directory of the new file, held open, with the
// names there; the old file's bits and group, which the new one is given.
struct ReplacementFile::Native {
  int opened = -1;
  int directory = -1;
  std::string target;     // the name replaced, in directory
  std::string temporary;  // the new file's name there, empty while it has none
  mode_t mode = 0;        // the old file's permission bits
  gid_t group = 0;        // its group
  nlink_t links = 0;      // its links when it was opened
};

void ReplacementFile::NativeDeleter::operator()(Native* native) const { delete native; }

ReplacementFile::ReplacementFile() : native_(new Native) {}

void ReplacementFile::AllowUnnamedFiles(bool allowed) { unnamed_files_allowed.store(allowed); }

// The system follows any links here, with its protections, and checks the
// permission to write; nothing is created or cut. Opened again later, the
// name must not wait for a FIFO's reader: the run holds the usage log then.
ReplacementFile::Opened ReplacementFile::OpenName(bool wait) {
  through_link_ = false;
  replaceable_ = false;
  if (!IsUsablePath(path_)) return opened_ = Opened::kRefused;
  const int fd = Checked(SystemCall::kOpen, [&] {
    return open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (wait ? 0 : O_NONBLOCK));
  });
  if (fd == -1) {
    if (errno != ENOENT) return opened_ = Opened::kRefused;
    struct stat link {};
    through_link_ = lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return opened_ = Opened::kAbsent;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || (!wait && fcntl(fd, F_SETFL, 0) != 0)) {
    close(fd);
    return opened_ = Opened::kRefused;
  }
  native_->opened = fd;
  identity_ = IdentityOfStat(info);
  replaceable_ = S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
  native_->links = info.st_nlink;
  native_->mode = info.st_mode & 07777;
  native_->group = info.st_gid;
  return opened_ = Opened::kExisting;
}

// A file that had no link when it was opened is passed over as well: the
// name was being given to another file just then (runs at once replace it
// again and again), and writing it in place would write a file no name
// leads to.
bool ReplacementFile::LeadsToOpened() const {
  if (native_->links == 0) return false;
  struct stat now {};
  return stat(path_.c_str(), &now) == 0 && IdentityOfStat(now) == identity_;
}

bool ReplacementFile::AdoptOpened(std::optional<std::uint64_t>* regular_size) {
  const int fd = native_->opened;
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  file_ = File(fdopen(fd, "wb"));
  if (file_.get() == nullptr) return false;
  native_->opened = -1;  // the stream closes it
  if (S_ISREG(info.st_mode)) *regular_size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// The file is read through a descriptor of its own, opened for reading
// through its name and checked to be the same file: the one written may
// only be written.
std::optional<std::string> ReplacementFile::ReadOpened(std::uint64_t limit) const {
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return std::nullopt;
  std::optional<std::string> content;
  struct stat info {};
  if (fstat(fd, &info) == 0 && IdentityOfStat(info) == identity_ &&
      static_cast<std::uint64_t>(info.st_size) <= limit) {
    content.emplace();
    char block[16384];
    for (;;) {
      const ssize_t got = read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || content->size() + static_cast<std::size_t>(got) > limit) {
        content.reset();
        break;
      }
      if (got == 0) break;
      content->append(block, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return content;
}

// What the stream still holds of the failed writing is let go with it; a
// descriptor of the same open file, which keeps its lock, puts the old
// content back.
bool ReplacementFile::PutBack() {
  const int fd = dup(fileno(file_.get()));
  file_.Close();
  if (fd == -1) return false;
  const File same(fdopen(fd, "wb"));
  if (same.get() == nullptr) {
    close(fd);
    return false;
  }
  return TruncateFile(same.get(), 0) && WriteAt(same.get(), 0, backup_->data(), backup_->size());
}

bool ReplacementFile::StartAbsent() {
  if (through_link_) {
    // A link to nothing: the file is made where the link leads, through the
    // system, which refuses links it must not follow.
    const int fd = Checked(SystemCall::kOpen, [&] {
      return open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd == -1) return false;
    native_->opened = fd;
    return StartInPlace();
  }
  const std::size_t leaf = LeafStart(path_);
  if (leaf == path_.size()) return false;
  native_->directory = OpenDirectoryOf(path_);
  if (native_->directory == -1) return false;
  native_->target = path_.substr(leaf);
  native_->mode = 0666;  // as for any new file, less the umask
  return MakeNewFile() == Made::kMade;
}

// The file replaced is the one the system opened, named by what the system
// tells of the descriptor, never by links followed here.
ReplacementFile::Target ReplacementFile::FindTarget() {
  const std::string path = FinalPath(native_->opened);
  if (path.empty()) return Target::kUnknown;
  native_->directory = OpenDirectoryOf(path);
  if (native_->directory == -1) return Target::kUnknown;
  native_->target = path.substr(LeafStart(path));
  if (NameUnchanged()) return Target::kFound;
  close(native_->directory);
  native_->directory = -1;
  return Target::kMoved;
}

// An append-only or immutable directory lets a new file be made but never
// renamed or removed again: there the old file is written in place.
bool ReplacementFile::RenameRefusedThere() const {
  struct statx info {};
  if (statx(native_->directory, "", AT_EMPTY_PATH, 0, &info) != 0) return false;
  const std::uint64_t refusing = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (info.stx_attributes & info.stx_attributes_mask & refusing) != 0;
}

ReplacementFile::Made ReplacementFile::MakeNewFile() {
  const int directory = native_->directory;
  const mode_t mode = static_cast<mode_t>(native_->mode & 0777);
  // An unnamed file is named through /proc: where a file opened was found
  // through it, it is there; a new output asks.
  if (unnamed_files_allowed.load() &&
      (opened_ == Opened::kExisting || access("/proc/self/fd", F_OK) == 0)) {
    // Read and write: should it not get the name, its content is copied.
    const int fd = Checked(SystemCall::kMakeFile, [&] {
      return openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
    });
    // Where the file system or the kernel has no unnamed files, a named one.
    if (fd == -1 && errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT) {
      return errno == EACCES || errno == EPERM ? Made::kRefusedHere : Made::kFailed;
    }
    if (fd != -1) {
      file_ = File(fdopen(fd, "wb"));
      if (file_.get() == nullptr) {
        close(fd);
        return Made::kFailed;
      }
      replacing_ = true;
      return Made::kMade;
    }
  }
  RemoveOnEndingSignals();
  for (int attempt = 0; attempt < 8; ++attempt) {
    native_->temporary = NewFileName(native_->target, NewFileSuffix());
    // The file is made and published for removal with the signals held
    // back: one that came while it was being made would otherwise leave it,
    // and publishing it first could remove a file of that name that is not
    // this run's.
    int fd = -1;
    int error = 0;
    {
      const SignalsHeld held;
      fd = Checked(SystemCall::kMakeFile, [&] {
        return openat(directory, native_->temporary.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      });
      error = errno;
      if (fd != -1) {
        pending_slot.directory = directory;
        pending_slot.name = native_->temporary.c_str();
        pending_removal.store(&pending_slot);
      }
    }
    if (fd == -1) {
      native_->temporary.clear();
      if (error == EEXIST) continue;
      return error == EACCES || error == EPERM ? Made::kRefusedHere : Made::kFailed;
    }
    replacing_ = true;
    file_ = File(fdopen(fd, "wb"));
    if (file_.get() == nullptr) {
      close(fd);
      Remove();
      return Made::kFailed;
    }
    return Made::kMade;
  }
  return Made::kFailed;
}

// The group first: a change of group clears the set-user and set-group bits,
// which the mode then gives back.
bool ReplacementFile::CarryAttributes() {
  const int fd = fileno(file_.get());
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if (made.st_gid != native_->group && Checked(SystemCall::kChangeGroup, [&] {
                                         return fchown(fd, static_cast<uid_t>(-1),
                                                       static_cast<gid_t>(native_->group));
                                       }) != 0) {
    return false;
  }
  if ((made.st_mode & 07777) != native_->mode || made.st_gid != native_->group) {
    if (Checked(SystemCall::kChangeMode,
                [&] { return fchmod(fd, static_cast<mode_t>(native_->mode)); }) != 0) {
      return false;
    }
  }
  return CopyExtendedAttributes(native_->opened, fd);
}

bool ReplacementFile::NameUnchanged() {
  struct stat now {};
  const bool found =
      fstatat(native_->directory, native_->target.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  return opened_ == Opened::kExisting ? found && IdentityOfStat(now) == identity_
                                      : !found && errno == ENOENT;
}

// The name leads to another file than the one opened: that one is opened
// through the system in its turn and, where the new file can replace it in
// the same directory, takes its attributes.
ReplacementFile::Target ReplacementFile::Retarget() {
  if (native_->opened != -1) close(native_->opened);
  native_->opened = -1;
  switch (OpenName(false)) {
    case Opened::kRefused: return Target::kUnknown;
    case Opened::kAbsent:
      if (through_link_ || LeafStart(path_) == path_.size()) return Target::kUnknown;
      native_->target = path_.substr(LeafStart(path_));
      return IsDirectoryOf(path_, native_->directory) ? Target::kFound : Target::kUnknown;
    case Opened::kExisting: break;
  }
  // Runs at once replace the file again and again: one opened as it lost
  // its name is passed over.
  if (!LeadsToOpened()) return Target::kMoved;
  if (!replaceable_ || IsOneOf(identity_, keep_apart_)) return Target::kUnknown;
  const std::string path = FinalPath(native_->opened);
  if (path.empty()) return Target::kUnknown;
  native_->target = path.substr(LeafStart(path));
  return IsDirectoryOf(path, native_->directory) && CarryAttributes() ? Target::kFound
                                                                      : Target::kUnknown;
}

namespace {

// A rename that the place refuses, though writing the file in place works:
// a file mounted at the name, another file system, an append-only place.
bool RefusedByThePlace(int error) { return error == EBUSY || error == EXDEV || error == EPERM; }

}  // namespace

// An unnamed file is linked under a new name and renamed over the old one
// (or linked straight to the name where there is none), with the signals
// held back in between; a named one is withdrawn from the signal handler
// only once it has its name: a signal in between finds nothing to remove.
ReplacementFile::Placed ReplacementFile::TakesThePlace() {
  const int directory = native_->directory;
  const int fd = fileno(file_.get());
  const auto link_to = [&](const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return Checked(SystemCall::kLink, [&] {
      return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
    });
  };
  const bool unnamed = native_->temporary.empty();
  if (unnamed) {
    // A file system that writes a file out when it is renamed over another
    // (ext4) would do it between the link and the rename, where a SIGKILL
    // leaves the named file behind: the writing is started before.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  const SignalsHeld held;
  if (unnamed && opened_ == Opened::kAbsent) {
    if (link_to(native_->target) != 0) return errno == EEXIST ? Placed::kTaken : Placed::kFailed;
    replacing_ = false;
    return Placed::kPlaced;
  }
  for (int attempt = 0; unnamed && native_->temporary.empty(); ++attempt) {
    if (attempt == 8) return Placed::kFailed;
    native_->temporary = NewFileName(native_->target, NewFileSuffix());
    if (link_to(native_->temporary) == 0) break;
    const int error = errno;
    native_->temporary.clear();
    if (error != EEXIST) return Placed::kFailed;
  }
  // Where the name led to nothing, it must still lead to nothing: a file
  // made there meanwhile is another's, to be opened before it is replaced.
  const unsigned flags = opened_ == Opened::kAbsent ? RENAME_NOREPLACE : 0;
  if (Checked(SystemCall::kRename, [&] {
        return renameat2(directory, native_->temporary.c_str(), directory, native_->target.c_str(),
                         flags);
      }) != 0) {
    const int error = errno;
    if (error == EEXIST && opened_ == Opened::kAbsent) return Placed::kTaken;
    Remove();
    return RefusedByThePlace(error) && opened_ == Opened::kExisting ? Placed::kInPlace
                                                                    : Placed::kFailed;
  }
  pending_removal.store(nullptr);
  native_->temporary.clear();
  replacing_ = false;
  return Placed::kPlaced;
}

void ReplacementFile::Remove() {
  if (!native_->temporary.empty()) unlinkat(native_->directory, native_->temporary.c_str(), 0);
  pending_removal.store(nullptr);
  native_->temporary.clear();
  replacing_ = false;
}

void ReplacementFile::CloseOpened() {
  if (native_->opened != -1) close(native_->opened);
  if (native_->directory != -1) close(native_->directory);
  native_->opened = -1;
  native_->directory = -1;
}

}  // namespace tevra
