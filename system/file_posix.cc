#include "system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace tevra {
namespace {

// Takes the descriptor fd, opened without waiting, as *file when it is a
// regular file; closes it otherwise.
OpenStatus Adopt(int fd, const char* mode, File* file, std::uint64_t* size) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return OpenStatus::kUnreadable;
  }
  // Reads and writes of the file itself may wait as usual.
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    close(fd);
    return OpenStatus::kUnreadable;
  }
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    close(fd);
    return OpenStatus::kUnreadable;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  *file = File(stream);
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return OpenStatus::kOpened;
}

OpenStatus Failure(int error) {
  return error == ENOENT || error == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kUnreadable;
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// that was opened, not the name, is then checked.
OpenStatus OpenForReading(const std::string& path, File* file, std::uint64_t* size) {
  file->Close();
  if (size != nullptr) *size = std::numeric_limits<std::uint64_t>::max();
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return Failure(errno);
  return Adopt(fd, "rb", file, size);
}

OpenStatus OpenForReading(const std::filesystem::path& path, File* file, std::uint64_t* size) {
  return OpenForReading(path.string(), file, size);
}

OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable) {
  file->Close();
  *writable = false;
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd != -1) {
    *writable = true;
    return Adopt(fd, "r+b", file, nullptr);
  }
  if (errno != EACCES && errno != EPERM && errno != EROFS && errno != EISDIR) {
    return Failure(errno);
  }
  fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return Failure(errno);
  return Adopt(fd, "rb", file, nullptr);
}

bool FileSize(std::FILE* file, std::uint64_t* size) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  return size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

}  // namespace tevra
