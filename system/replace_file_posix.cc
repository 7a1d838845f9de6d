#include "system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tevra {
namespace {

// The signals that ask a program to stop.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The new file to remove should the program be interrupted. The handler only
// reads it; it is set once the file exists and cleared after its rename, so
// the handler never removes anything but an unfinished new file.
const char* volatile pending_removal = nullptr;

extern "C" void RemovePendingAndStop(int signal_number) {
  const char* path = pending_removal;
  if (path != nullptr) unlink(path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Installs the handler for the signals that ask a program to stop, except
// those it was started ignoring (as under nohup).
void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndStop;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kInterrupts) {
    struct sigaction old_action {};
    if (sigaction(signal_number, &action, &old_action) == 0 && old_action.sa_handler == SIG_IGN) {
      sigaction(signal_number, &old_action, nullptr);  // put back what it was started with
    }
  }
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the name of the file they end at,
// which may not exist, and tells what the system knows of it: *info and
// true for a file that exists, false in *exists for one that does not.
// Returns false for a loop of links, or a file the system can't tell of.
bool FinalTarget(std::string path, std::string* target, struct stat* info, bool* exists) {
  for (int links = 0; links < 40; ++links) {
    if (lstat(path.c_str(), info) != 0) {
      *target = path;
      *exists = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(info->st_mode)) {
      *target = path;
      *exists = true;
      return true;
    }
    std::string link(static_cast<std::size_t>(info->st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : Directory(path) + link;
  }
  return false;
}

}  // namespace

bool ReplacementFile::Start(const std::string& path) {
  Abandon();
  std::string target;
  struct stat info {};
  bool exists = false;
  if (!IsUsablePath(path) || !FinalTarget(path, &target, &info, &exists)) return false;
  mode_t mode = 0666;  // as for any new file, less the umask
  if (exists) {
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid()) return false;
    mode = info.st_mode & 07777;
  }
  const std::string directory = Directory(target);
  const std::string name = target.substr(directory.size());
  RemoveOnInterrupt();
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary_ = TemporaryName(directory, name);
    // The file is made and marked for removal with the interrupts held back:
    // one that came while the file was being made would otherwise find it
    // unmarked and leave it, and marking it before it is made could remove
    // a file of that name that is not this run's.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (int signal_number : kInterrupts) sigaddset(&interrupts, signal_number);
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    const int fd =
        open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    const int error = errno;
    if (fd != -1) pending_removal = temporary_.c_str();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd == -1) {
      temporary_.clear();
      if (error == EEXIST) continue;
      break;
    }
    // The umask must not narrow the old file's bits, and the group stays.
    if (exists) {
      fchmod(fd, mode);
      if (info.st_gid != getegid() && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        // Not a member of the old group: the new file keeps the user's own.
      }
    }
    file_ = File(fdopen(fd, "wb"));
    if (file_.get() == nullptr) {
      close(fd);
      break;
    }
    target_ = target;
    return true;
  }
  Abandon();
  return false;
}

bool ReplacementFile::RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void ReplacementFile::Remove(const std::string& path) { unlink(path.c_str()); }

void ReplacementFile::NothingToRemove() { pending_removal = nullptr; }

}  // namespace tevra
