#include "system/file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <limits>
#include <string>

#include "system/fault_injection.h"
#include "system/native_identity_windows.h"

namespace tevra {
namespace {

// Takes the descriptor fd as *file when it is a file on a disk (not a
// console, a device or a pipe); closes it otherwise.
OpenStatus Adopt(int fd, const char* mode, File* file, FileFacts* facts) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    _close(fd);
    return OpenStatus::kUnreadable;
  }
  std::FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) {
    _close(fd);
    return OpenStatus::kUnreadable;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  *file = File(stream);
  if (facts != nullptr) {
    facts->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts->identity = IdentityOfInformation(info);
  }
  return OpenStatus::kOpened;
}

OpenStatus Failure(int error) {
  return error == ENOENT ? OpenStatus::kMissing : OpenStatus::kUnreadable;
}

}  // namespace

OpenStatus OpenForReading(const std::string& path, File* file, FileFacts* facts) {
  file->Close();
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  int fd = -1;
  const errno_t error =
      _sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
  if (error != 0) return Failure(error);
  return Adopt(fd, "rb", file, facts);
}

OpenStatus OpenNativeForReading(const NativePath& path, File* file, FileFacts* facts) {
  file->Close();
  if (path.empty()) return OpenStatus::kMissing;
  int fd = -1;
  const errno_t error =
      _wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
  if (error != 0) return Failure(error);
  return Adopt(fd, "rb", file, facts);
}

// The file is opened first as it is, and made (_O_EXCL) only when missing,
// so that the run knows whether it made it; where the name exists by then
// (another run made the file, or a link to nothing), it is opened to be
// made if need be, and counted as made.
OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable, FileFacts* facts) {
  file->Close();
  *writable = false;
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  constexpr int kUpdate = _O_RDWR | _O_BINARY | _O_NOINHERIT;
  const auto open_update = [&](int flags, int* fd) {
    return _sopen_s(fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  };
  int fd = -1;
  bool created = false;
  errno_t error = InjectedFailure(SystemCall::kOpen) ? EACCES : open_update(kUpdate, &fd);
  if (error == ENOENT) {
    error = open_update(kUpdate | _O_CREAT | _O_EXCL, &fd);
    created = error == 0;
    if (error == EEXIST) {
      error = open_update(kUpdate | _O_CREAT, &fd);
      created = error == 0;
    }
  }
  if (error == 0) {
    *writable = true;
    const OpenStatus status = Adopt(fd, "r+b", file, facts);
    if (facts != nullptr) facts->created = created;
    return status;
  }
  if (error != EACCES) return Failure(error);
  error = _sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
  if (error != 0) return Failure(error);
  return Adopt(fd, "rb", file, facts);
}

bool FactsOfPath(const std::string& path, FileFacts* facts) {
  if (!IsUsablePath(path)) return false;
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  facts->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts->identity = IdentityOfInformation(info);
  return true;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  return SeekFile(file, offset) && std::fread(bytes, 1, size, file) == size;
}

std::optional<std::size_t> ReadSomeAt(std::FILE* file, std::uint64_t offset, char* bytes,
                                      std::size_t size) {
  if (!SeekFile(file, offset)) return std::nullopt;
  const std::size_t got = std::fread(bytes, 1, size, file);
  if (got < size && std::ferror(file) != 0) return std::nullopt;
  return got;
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const char* bytes, std::size_t size) {
  if (InjectedFailure(SystemCall::kWrite)) return false;
  return SeekFile(file, offset) && std::fwrite(bytes, 1, size, file) == size &&
         std::fflush(file) == 0;
}

Appended AppendToFile(std::FILE* file, const char* bytes, std::size_t size) {
  Appended appended;
  if (std::fflush(file) != 0 || size > MAXDWORD) return appended;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  while (appended.written < size) {
    if (InjectedFailure(SystemCall::kWrite)) break;
    const std::size_t room = RoomFor(SystemCall::kWrite, size - appended.written);
    if (room == 0) break;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;  // both halves all ones: at the end of the file
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD put = 0;
    if (WriteFile(handle, bytes + appended.written, static_cast<DWORD>(room), &put, &at) == 0 ||
        put == 0) {
      break;
    }
    appended.written += put;
  }
  // The handle's position is left where this write ended.
  LARGE_INTEGER end{};
  if (appended.written > 0 && appended.written < size) {
    if (SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_CURRENT) == 0) return Appended();
    appended.end = static_cast<std::uint64_t>(end.QuadPart);
  }
  return appended;
}

// A console's Ctrl-C is handled on a thread of its own, after which the
// system ends the program: nothing here holds it back.
Appended CutAndAppend(std::FILE* file, std::uint64_t length, const char* bytes, std::size_t size) {
  if (!TruncateFile(file, length)) return Appended();
  return AppendToFile(file, bytes, size);
}

bool BlankAt(std::FILE* file, std::uint64_t offset, std::size_t size) {
  const std::string spaces(size, ' ');
  return WriteAt(file, offset, spaces.data(), spaces.size());
}

bool FactsOfFile(std::FILE* file, FileFacts* facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &info)) {
    return false;
  }
  facts->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts->identity = IdentityOfInformation(info);
  return true;
}

// Windows sets no file-size limit of its own: only a test's is there.
std::optional<std::uint64_t> FileSizeLimit() { return InjectedFileSizeLimit(); }

bool FlushFileData(std::FILE* file) {
  if (std::fflush(file) != 0 || InjectedFailure(SystemCall::kFlush)) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
}

// NTFS records a new name in its journal, which the file's own flush
// commits: a directory has nothing more to write out.
DirectoryFlush FlushDirectoryOf(const std::string& /*path*/) { return DirectoryFlush::kFlushed; }

bool FlushFileSystemOf(std::FILE* file) { return FlushFileData(file); }

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max()) &&
         _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  if (InjectedFailure(SystemCall::kTruncate)) return false;
  return size <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max()) &&
         _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

}  // namespace tevra
