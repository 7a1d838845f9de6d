#include "system/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "system/ending_signals_posix.h"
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
    // A file of another kind has no error to tell.
    if (facts != nullptr) facts->error = SystemError{info.st_mode == 0 ? errno : 0};
    close(fd);
    return OpenStatus::kUnreadable;
  }
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    if (facts != nullptr) facts->error = SystemError{errno};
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

// Tells *facts, when given, why opening failed.
OpenStatus Failure(int error, FileFacts* facts) {
  if (facts != nullptr) facts->error = SystemError{error};
  return error == ENOENT || error == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kUnreadable;
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// that was opened, not the name, is then checked.
OpenStatus OpenNativeForReading(const NativePath& path, File* file, FileFacts* facts) {
  file->Close();
  if (!IsUsableNativePath(path)) return OpenStatus::kMissing;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd == -1) return Failure(errno, facts);
  return Adopt(fd, "rb", file, facts);
}

OpenStatus OpenForReading(const std::string& path, File* file, FileFacts* facts) {
  if (!IsUsablePath(path)) {
    file->Close();
    return OpenStatus::kMissing;
  }
  return OpenNativeForReading(path, file, facts);
}

// The file is opened to be made if need be (O_CREAT), as a program that
// creates its file does, so that the kernel may refuse another user's file
// in a shared sticky directory (fs.protected_regular) as it would refuse
// that program. An empty file may be one this call made (where the name
// is, or where a link to nothing leads), so it counts as made: its name
// gets flushed. O_APPEND puts every write at the end as it is at that
// moment.
OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable, FileFacts* facts) {
  file->Close();
  *writable = false;
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  constexpr int kUpdate = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_CREAT;
  int fd = Checked(SystemCall::kOpen, [&] { return open(path.c_str(), kUpdate, 0666); });
  if (fd != -1) {
    *writable = true;
    const OpenStatus status = Adopt(fd, "r+b", file, facts);
    if (facts != nullptr) facts->created = status == OpenStatus::kOpened && facts->size == 0;
    return status;
  }
  const int refused = errno;
  if (refused != EACCES && refused != EPERM && refused != EROFS && refused != EISDIR) {
    return Failure(refused, facts);
  }
  fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // No file to read where none may be made: what refused making it is why.
  if (fd == -1) return Failure(errno == ENOENT ? refused : errno, facts);
  return Adopt(fd, "rb", file, facts);
}

bool FactsOfPath(const std::string& path, FileFacts* facts) {
  struct stat info {};
  if (!IsUsablePath(path) || stat(path.c_str(), &info) != 0) return false;
  facts->size = static_cast<std::uint64_t>(info.st_size);
  facts->identity = IdentityOfStat(info);
  return true;
}

ReadResult ReadFileAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  ReadResult result;
  if (offset > kLastOffset) {
    result.error = SystemError{EINVAL};
    return result;
  }
  for (;;) {
    const ssize_t got = Checked(SystemCall::kRead, [&] {
      return pread(fileno(file), bytes, size, static_cast<off_t>(offset));
    });
    if (got >= 0) {
      result.bytes = static_cast<std::size_t>(got);
      return result;
    }
    if (errno != EINTR) {
      result.error = SystemError{errno};
      return result;
    }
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

Appended AppendToFile(std::FILE* file, const char* bytes, std::size_t size) {
  const int fd = fileno(file);
  Appended appended;
  while (appended.written < size) {
    const ssize_t moved = Checked(SystemCall::kWrite, [&]() -> ssize_t {
      const std::size_t room = RoomFor(SystemCall::kWrite, size - appended.written);
      if (room == 0) {
        errno = ENOSPC;
        return -1;
      }
      return write(fd, bytes + appended.written, room);
    });
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) appended.error = SystemError{errno};
    if (moved <= 0) break;
    appended.written += static_cast<std::size_t>(moved);
  }
  // With O_APPEND the file's position is the end of this process's own
  // last write, wherever other writers put theirs.
  if (appended.written > 0 && appended.written < size) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end == -1) return Appended();
    appended.end = static_cast<std::uint64_t>(end);
  }
  return appended;
}

Appended CutAndAppend(std::FILE* file, std::uint64_t length, const char* bytes, std::size_t size) {
  const EndingSignalsHeld held;
  if (!TruncateFile(file, length)) {
    Appended none;
    none.error = SystemError{errno};
    return none;
  }
  return AppendToFile(file, bytes, size);
}

// pwrite on a descriptor opened with O_APPEND writes at the end on Linux,
// whatever offset it is given, so the flag is off while it writes.
bool BlankAt(std::FILE* file, std::uint64_t offset, std::size_t size) {
  const int fd = fileno(file);
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return false;
  const std::string spaces(size, ' ');
  const bool blanked = WriteAt(file, offset, spaces.data(), spaces.size());
  return fcntl(fd, F_SETFL, flags) == 0 && blanked;
}

bool FactsOfFile(std::FILE* file, FileFacts* facts) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return false;
  facts->size = static_cast<std::uint64_t>(info.st_size);
  facts->identity = IdentityOfStat(info);
  return true;
}

std::optional<std::uint64_t> FileSizeLimit() {
  if (const std::optional<std::uint64_t> injected = InjectedFileSizeLimit()) return injected;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// A file system that can't flush (EINVAL: a special file system) keeps
// nothing to flush either.
bool FlushFileData(std::FILE* file) {
  if (Checked(SystemCall::kFlush, [&] { return fdatasync(fileno(file)); }) != 0) {
    return errno == EINVAL;
  }
  Flushed(fileno(file));
  return true;
}

// The name that counts is the file's own, where links lead: a link to
// nothing has its file made in the directory it points into.
DirectoryFlush FlushDirectoryOf(const std::string& path) {
  char* real = IsUsablePath(path) ? realpath(path.c_str(), nullptr) : nullptr;
  const std::string file = real != nullptr ? std::string(real) : path;
  std::free(real);
  const std::string directory = DirectoryPart(file);
  const int fd = Checked(SystemCall::kOpenDir, [&] {
    return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd == -1) return DirectoryFlush::kUnopened;
  const bool synced = Checked(SystemCall::kFlush, [&] { return fsync(fd); }) == 0;
  if (synced) Flushed(fd);
  const bool flushed = synced || errno == EINVAL;
  close(fd);
  return flushed ? DirectoryFlush::kFlushed : DirectoryFlush::kFailed;
}

bool FlushFileSystemOf(std::FILE* file) {
  return Checked(SystemCall::kFlush, [&] { return syncfs(fileno(file)); }) == 0;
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
