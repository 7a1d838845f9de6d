#include "system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "system/extended_attributes.h"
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

// The longest name a directory entry may have on the systems Tevra runs on.
constexpr std::size_t kNameMax = 255;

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

bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         IdentityOfStat(first) == IdentityOfStat(second);
}

}  // namespace

void ReplacementFile::AllowUnnamedFiles(bool allowed) { unnamed_files_allowed.store(allowed); }

// The system follows any links here, with its protections, and checks the
// permission to write; nothing is created or cut. Opened again later, the
// name must not wait for a FIFO's reader: the run holds the usage log then.
ReplacementFile::Opened ReplacementFile::OpenName(bool wait) {
  through_link_ = false;
  replaceable_ = false;
  if (!IsUsablePath(path_)) return opened_ = Opened::kRefused;
  const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (wait ? 0 : O_NONBLOCK));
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
  handle_ = fd;
  identity_ = IdentityOfStat(info);
  replaceable_ = S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
  mode_ = static_cast<std::uint32_t>(info.st_mode & 07777);
  group_ = info.st_gid;
  return opened_ = Opened::kExisting;
}

bool ReplacementFile::LeadsToOpened() const {
  struct stat now {};
  return stat(path_.c_str(), &now) == 0 && IdentityOfStat(now) == identity_;
}

bool ReplacementFile::StartInPlace() {
  const int fd = static_cast<int>(handle_);
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  if (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0) != 0) return false;
  file_ = File(fdopen(fd, "wb"));
  if (file_.get() == nullptr) return false;
  handle_ = -1;  // the stream closes it
  return true;
}

bool ReplacementFile::StartAbsent() {
  if (through_link_) {
    // A link to nothing: the file is made where the link leads, through the
    // system, which refuses links it must not follow.
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd == -1) return false;
    handle_ = fd;
    return StartInPlace();
  }
  const std::size_t leaf = LeafStart(path_);
  if (leaf == path_.size()) return false;
  directory_ = OpenDirectoryOf(path_);
  if (directory_ == -1) return false;
  target_ = path_.substr(leaf);
  mode_ = 0666;  // as for any new file, less the umask
  return MakeNewFile() == Made::kMade;
}

// The file replaced is the one the system opened, named by what the system
// tells of the descriptor, never by links followed here.
ReplacementFile::Target ReplacementFile::FindTarget() {
  const std::string path = FinalPath(static_cast<int>(handle_));
  if (path.empty()) return Target::kUnknown;
  directory_ = OpenDirectoryOf(path);
  if (directory_ == -1) return Target::kUnknown;
  target_ = path.substr(LeafStart(path));
  if (NameUnchanged()) return Target::kFound;
  close(static_cast<int>(directory_));
  directory_ = -1;
  return Target::kMoved;
}

ReplacementFile::Made ReplacementFile::MakeNewFile() {
  const int directory = static_cast<int>(directory_);
  const mode_t mode = static_cast<mode_t>(mode_ & 0777);
  if (unnamed_files_allowed.load()) {
    const int fd = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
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
    const std::string suffix = ".tevra-" + RandomSuffix();
    temporary_ = "." + target_.substr(0, kNameMax - 1 - suffix.size()) + suffix;
    // The file is made and published for removal with the signals held
    // back: one that came while it was being made would otherwise leave it,
    // and publishing it first could remove a file of that name that is not
    // this run's.
    int fd = -1;
    int error = 0;
    {
      const SignalsHeld held;
      fd = openat(directory, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                  mode);
      error = errno;
      if (fd != -1) {
        pending_slot.directory = directory;
        pending_slot.name = temporary_.c_str();
        pending_removal.store(&pending_slot);
      }
    }
    if (fd == -1) {
      temporary_.clear();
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
  if (made.st_gid != group_ &&
      fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group_)) != 0) {
    return false;
  }
  if ((made.st_mode & 07777) != mode_ || made.st_gid != group_) {
    if (fchmod(fd, static_cast<mode_t>(mode_)) != 0) return false;
  }
  return CopyExtendedAttributes(static_cast<int>(handle_), fd);
}

bool ReplacementFile::NameUnchanged() {
  struct stat now {};
  const bool found =
      fstatat(static_cast<int>(directory_), target_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  return opened_ == Opened::kExisting ? found && IdentityOfStat(now) == identity_
                                      : !found && errno == ENOENT;
}

// The name leads to another file than the one opened: that one is opened
// through the system in its turn and, where the new file can replace it in
// the same directory, takes its attributes.
ReplacementFile::Target ReplacementFile::Retarget() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
  switch (OpenName(false)) {
    case Opened::kRefused: return Target::kUnknown;
    case Opened::kAbsent: {
      if (through_link_ || LeafStart(path_) == path_.size()) return Target::kUnknown;
      const int directory = OpenDirectoryOf(path_);
      const bool same = directory != -1 && SameFile(directory, static_cast<int>(directory_));
      if (directory != -1) close(directory);
      target_ = path_.substr(LeafStart(path_));
      return same ? Target::kFound : Target::kUnknown;
    }
    case Opened::kExisting: break;
  }
  // Runs at once replace the file again and again: one opened as it lost
  // its name is passed over.
  if (!LeadsToOpened()) return Target::kMoved;
  if (!replaceable_ || IsOneOf(identity_, keep_apart_)) return Target::kUnknown;
  const std::string path = FinalPath(static_cast<int>(handle_));
  if (path.empty()) return Target::kUnknown;
  const int directory = OpenDirectoryOf(path);
  const bool same = directory != -1 && SameFile(directory, static_cast<int>(directory_));
  if (directory != -1) close(directory);
  target_ = path.substr(LeafStart(path));
  return same && CarryAttributes() ? Target::kFound : Target::kUnknown;
}

// An unnamed file is linked under a new name and renamed over the old one
// (or linked straight to the name where there is none), with the signals
// held back in between; a named one is withdrawn from the signal handler
// only once it has its name: a signal in between finds nothing to remove.
bool ReplacementFile::TakesThePlace() {
  const int directory = static_cast<int>(directory_);
  if (temporary_.empty()) {
    const int fd = fileno(file_.get());
    // A file system that writes a file out when it is renamed over another
    // (ext4) would do it between the link and the rename, where a SIGKILL
    // leaves the named file behind: the writing is started before.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const SignalsHeld held;
    if (opened_ == Opened::kAbsent) {
      if (linkat(AT_FDCWD, self.c_str(), directory, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return false;
      }
      replacing_ = false;
      return true;
    }
    for (int attempt = 0; temporary_.empty(); ++attempt) {
      if (attempt == 8) return false;
      const std::string suffix = ".tevra-" + RandomSuffix();
      temporary_ = "." + target_.substr(0, kNameMax - 1 - suffix.size()) + suffix;
      if (linkat(AT_FDCWD, self.c_str(), directory, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        break;
      }
      const int error = errno;
      temporary_.clear();
      if (error != EEXIST) return false;
    }
    if (renameat(directory, temporary_.c_str(), directory, target_.c_str()) != 0) {
      unlinkat(directory, temporary_.c_str(), 0);
      temporary_.clear();
      return false;
    }
    temporary_.clear();
    replacing_ = false;
    return true;
  }
  if (renameat(directory, temporary_.c_str(), directory, target_.c_str()) != 0) return false;
  pending_removal.store(nullptr);
  temporary_.clear();
  replacing_ = false;
  return true;
}

void ReplacementFile::Remove() {
  if (!temporary_.empty()) unlinkat(static_cast<int>(directory_), temporary_.c_str(), 0);
  pending_removal.store(nullptr);
  temporary_.clear();
  replacing_ = false;
}

void ReplacementFile::CloseOpened() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  if (directory_ != -1) close(static_cast<int>(directory_));
  handle_ = -1;
  directory_ = -1;
}

}  // namespace tevra
