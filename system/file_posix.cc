#include "system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"

namespace tevra {
namespace {

// Takes the descriptor fd, opened without waiting, as *file when it is a
// regular file; closes it otherwise. Reads of a regular file never wait, so
// the descriptor may keep O_NONBLOCK.
OpenStatus Adopt(int fd, const char* mode, File* file, FileFacts* facts) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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
  if (facts != nullptr) {
    facts->size = static_cast<std::uint64_t>(info.st_size);
    facts->identity = IdentityOfStat(info);
  }
  return OpenStatus::kOpened;
}

constexpr auto kLastOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// True when size bytes from offset on all have offsets the system takes.
bool Fits(std::uint64_t offset, std::size_t size) {
  return offset <= kLastOffset && size <= kLastOffset - offset;
}

// Repeats move(done), one system call that moves the bytes from done on and
// returns how many it moved, until all size bytes are moved. A call that the
// system interrupted is made again; false when one fails or moves nothing.
template <typename Move>
bool MoveAll(std::size_t size, Move move) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t moved = move(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

OpenStatus Failure(int error) {
  return error == ENOENT || error == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kUnreadable;
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// that was opened, not the name, is then checked.
OpenStatus OpenNativeForReading(const NativePath& path, File* file, FileFacts* facts) {
  file->Close();
  if (!IsUsableNativePath(path)) return OpenStatus::kMissing;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return Failure(errno);
  return Adopt(fd, "rb", file, facts);
}

OpenStatus OpenForReading(const std::string& path, File* file, FileFacts* facts) {
  if (!IsUsablePath(path)) {
    file->Close();
    return OpenStatus::kMissing;
  }
  return OpenNativeForReading(path, file, facts);
}

OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable, FileFacts* facts) {
  file->Close();
  *writable = false;
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  int fd = Checked(SystemCall::kOpen, [&] {
    return open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd != -1) {
    *writable = true;
    return Adopt(fd, "r+b", file, facts);
  }
  if (errno != EACCES && errno != EPERM && errno != EROFS && errno != EISDIR) {
    return Failure(errno);
  }
  fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return Failure(errno);
  return Adopt(fd, "rb", file, facts);
}

bool FactsOfPath(const std::string& path, FileFacts* facts) {
  struct stat info {};
  if (!IsUsablePath(path) || stat(path.c_str(), &info) != 0) return false;
  facts->size = static_cast<std::uint64_t>(info.st_size);
  facts->identity = IdentityOfStat(info);
  return true;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  return Fits(offset, size) && MoveAll(size, [&](std::size_t done) {
           return pread(fileno(file), bytes + done, size - done, static_cast<off_t>(offset + done));
         });
}

std::optional<std::size_t> ReadSomeAt(std::FILE* file, std::uint64_t offset, char* bytes,
                                      std::size_t size) {
  if (offset > kLastOffset) return std::nullopt;
  for (;;) {
    const ssize_t got = pread(fileno(file), bytes, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const char* bytes, std::size_t size) {
  return Fits(offset, size) && MoveAll(size, [&](std::size_t done) {
           return Checked(SystemCall::kWrite, [&] {
             return pwrite(fileno(file), bytes + done, size - done,
                           static_cast<off_t>(offset + done));
           });
         });
}

bool AppendToFile(std::FILE* file, const char* bytes, std::size_t size) {
  const int fd = fileno(file);
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || ((flags & O_APPEND) == 0 && fcntl(fd, F_SETFL, flags | O_APPEND) != 0)) {
    return false;
  }
  return MoveAll(size, [&](std::size_t done) {
    return Checked(SystemCall::kWrite, [&] { return write(fd, bytes + done, size - done); });
  });
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return offset <= kLastOffset && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  return size <= kLastOffset && Checked(SystemCall::kTruncate, [&] {
                                  return ftruncate(fileno(file), static_cast<off_t>(size));
                                }) == 0;
}

}  // namespace tevra
