/*
 * Each helper makes one or two system calls on a path or stream and turns failure into a plain
 * result, false or a text, so that a test can tell that the system lacks the feature.
 */
#include "testing/special_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tevra {

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::string EndlessDevice() { return access("/dev/zero", R_OK) == 0 ? "/dev/zero" : ""; }

void CloseUnderneath(std::FILE* file) { close(fileno(file)); }

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

bool SetImmutable(const std::string& path, bool immutable) {
  // Read-only, since a file already immutable refuses to be opened for writing; non-blocking, so a
  // FIFO without a writer doesn't hang.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return false;
  int flags = 0;
  bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    // Only this bit changes; the file's other flags are written back as read.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return set;
}

std::string GetAttribute(const std::string& path, const std::string& name) {
  std::string value(4096, '\0');
  const ssize_t length = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
  // A value longer than 4096 bytes fails too, and so reads as absent.
  if (length < 0) return "<none>";
  value.resize(static_cast<std::size_t>(length));
  return value;
}

}  // namespace tevra
