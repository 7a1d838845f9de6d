#include "system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>

#include "system/extended_attributes.h"
#include "system/native_identity_posix.h"

namespace tevra {
namespace {

// The signals whose default is to end the program, but for SIGKILL and
// SIGSTOP, which no program can catch, and those of a fault in the program
// itself. SIGXFSZ is ignored instead (see PrepareStandardStreams), so that a
// write past the file-size limit fails like one on a full disk.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

// The longest name a directory entry may have on the systems Tevra runs on.
constexpr std::size_t kNameMax = 255;

// The new file to remove should a signal end the program: its directory and
// its name there. It is published once the file exists and withdrawn before
// the file is renamed or removed, so the handler never removes anything but
// an unfinished new file.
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
  return signals;
}

// Installs the handler for the signals that end a program, except those it
// was started ignoring (as under nohup), which stay ignored, and those that
// have a handler already (one of a test harness, say), which stays.
void RemoveOnEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndStop;
  action.sa_mask = EndingSignals();  // one removal at a time
  for (int signal_number : kEndingSignals) {
    struct sigaction old_action {};
    if (sigaction(signal_number, &action, &old_action) == 0 && old_action.sa_handler != SIG_DFL) {
      sigaction(signal_number, &old_action, nullptr);
    }
  }
}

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

}  // namespace

ReplacementFile::Opened ReplacementFile::Open(const std::string& path) {
  Abandon();
  CloseOpened();
  path_ = path;
  through_link_ = false;
  replaceable_ = false;
  if (!IsUsablePath(path)) return opened_ = Opened::kRefused;
  // The system follows any links here, with its protections, and checks
  // the permission to write; nothing is created or cut.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) {
    if (errno != ENOENT) return opened_ = Opened::kRefused;
    struct stat link {};
    through_link_ = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return opened_ = Opened::kAbsent;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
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
bool ReplacementFile::FindTarget() {
  std::string path(256, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(handle_);
  for (;;) {
    const ssize_t length = readlink(self.c_str(), path.data(), path.size());
    if (length <= 0) return false;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path[0] != '/') return false;  // not a file of a directory
  directory_ = OpenDirectoryOf(path);
  if (directory_ == -1) return false;
  target_ = path.substr(LeafStart(path));
  return NameUnchanged();
}

ReplacementFile::Made ReplacementFile::MakeNewFile() {
  const std::string name = target_;
  RemoveOnEndingSignals();
  const int directory = static_cast<int>(directory_);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string suffix = ".tevra-" + RandomSuffix();
    temporary_ = "." + name.substr(0, kNameMax - 1 - suffix.size()) + suffix;
    // The file is made and published for removal with the signals held
    // back: one that came while it was being made would otherwise leave it,
    // and publishing it first could remove a file of that name that is not
    // this run's.
    const sigset_t signals = EndingSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &signals, &before);
    const int fd =
        openat(directory, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
               static_cast<mode_t>(mode_ & 0777));
    const int error = errno;
    if (fd != -1) {
      pending_slot.directory = directory;
      pending_slot.name = temporary_.c_str();
      pending_removal.store(&pending_slot);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd == -1) {
      temporary_.clear();
      if (error == EEXIST) continue;
      return error == EACCES || error == EPERM ? Made::kRefusedHere : Made::kFailed;
    }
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

// The new file is withdrawn from the signal handler only once it has its
// name: a signal in between finds nothing left to remove.
bool ReplacementFile::TakesThePlace() {
  const int directory = static_cast<int>(directory_);
  if (!NameUnchanged() ||
      renameat(directory, temporary_.c_str(), directory, target_.c_str()) != 0) {
    return false;
  }
  pending_removal.store(nullptr);
  temporary_.clear();
  return true;
}

void ReplacementFile::Remove() {
  unlinkat(static_cast<int>(directory_), temporary_.c_str(), 0);
  pending_removal.store(nullptr);
  temporary_.clear();
}

void ReplacementFile::CloseOpened() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  if (directory_ != -1) close(static_cast<int>(directory_));
  handle_ = -1;
  directory_ = -1;
}

}  // namespace tevra
