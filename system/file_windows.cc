#include "system/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "system/fault_injection_windows.h"
#include "system/native_identity_windows.h"

namespace tevra {
namespace {

// What the run reads is shared with every other program as the output is,
// deletion included: a sync or backup client that holds a file with delete
// access, sharing all, must not make it look missing or unreadable.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errors that say the name leads to no file, as the C library has
// always taken them (ENOENT).
bool IsMissing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return true;
    default: return false;
  }
}

// The errors of a file that is there but may not be written now: its
// permissions or read-only attribute, a write-protected disk, another
// program's hold that shares no writing.
bool IsWriteRefused(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
         error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_NETWORK_ACCESS_DENIED;
}

bool IsDirectory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDirectory(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Tells *facts, when given, why opening path failed with error. The system
// refuses to open a directory as a file with "access denied", which here is
// a file of another kind than a regular one, as on other systems.
template <typename Char>
OpenStatus Failure(DWORD error, const Char* path, FileFacts* facts) {
  if (facts != nullptr) {
    facts->error = error == ERROR_ACCESS_DENIED && IsDirectory(path)
                       ? SystemError{0}
                       : SystemError{static_cast<int>(error)};
  }
  return IsMissing(error) ? OpenStatus::kMissing : OpenStatus::kUnreadable;
}

// Takes handle, just opened from path (or the failure to open it), as *file
// when it is a file on a disk (not a console, a device, a pipe or a folder),
// for reading and, when writable, writing; closes it otherwise.
template <typename Char>
OpenStatus Adopt(HANDLE handle, const Char* path, bool writable, File* file, FileFacts* facts) {
  if (handle == INVALID_HANDLE_VALUE) return Failure(GetLastError(), path, facts);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A file of another kind has no error to tell.
    if (facts != nullptr) facts->error = SystemError{0};
    CloseHandle(handle);
    return OpenStatus::kUnreadable;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd == -1) {
    if (facts != nullptr) facts->error = SystemError{ERROR_TOO_MANY_OPEN_FILES};
    CloseHandle(handle);
    return OpenStatus::kUnreadable;
  }
  std::FILE* stream = _fdopen(fd, writable ? "r+b" : "rb");
  if (stream == nullptr) {
    if (facts != nullptr) facts->error = SystemError{ERROR_NOT_ENOUGH_MEMORY};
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

// True, with the thread's last error what the system would have set, when a
// test made this call of that kind fail.
bool FailsAsInjected(SystemCall kind) {
  const std::optional<SystemFailure> failure = InjectedFailure(kind);
  if (failure) SetLastError(ErrorCode(*failure));
  return failure.has_value();
}

}  // namespace

OpenStatus OpenForReading(const std::string& path, File* file, FileFacts* facts) {
  file->Close();
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  return Adopt(CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr),
               path.c_str(), false, file, facts);
}

OpenStatus OpenNativeForReading(const NativePath& path, File* file, FileFacts* facts) {
  file->Close();
  if (!IsUsableNativePath(path)) return OpenStatus::kMissing;
  return Adopt(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr),
               path.c_str(), false, file, facts);
}

// The file is opened first as it is, and made (CREATE_NEW) only when
// missing, so that the run knows whether it made it; where the name exists
// by then (another run made the file, or a link to nothing), it is opened
// to be made if need be, and counted as made.
OpenStatus OpenForUpdate(const std::string& path, File* file, bool* writable, FileFacts* facts) {
  file->Close();
  *writable = false;
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  const auto open_update = [&](DWORD disposition) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  bool created = false;
  HANDLE handle = Checked(
      SystemCall::kOpen, [&] { return open_update(OPEN_EXISTING); }, INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = open_update(CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      handle = open_update(OPEN_ALWAYS);
    }
    created = handle != INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE && IsWriteRefused(GetLastError())) {
    const DWORD refused = GetLastError();
    const OpenStatus status = OpenForReading(path, file, facts);
    // No file to read where none may be made: what refused making it is why.
    if (status == OpenStatus::kMissing) {
      if (facts != nullptr) facts->error = SystemError{static_cast<int>(refused)};
      return OpenStatus::kUnreadable;
    }
    return status;
  }
  *writable = handle != INVALID_HANDLE_VALUE;
  const OpenStatus status = Adopt(handle, path.c_str(), true, file, facts);
  if (facts != nullptr) facts->created = created;
  return status;
}

bool FactsOfPath(const std::string& path, FileFacts* facts) {
  if (!IsUsablePath(path)) return false;
  HANDLE handle = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  facts->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts->identity = IdentityOfInformation(info);
  return true;
}

// A read at an offset of its own, as pread does, leaves the C library's
// idea of the position alone: the stream is unbuffered and every read names
// its offset.
ReadResult ReadFileAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  ReadResult result;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  const bool read = Checked(
      SystemCall::kRead, [&] { return ReadFile(handle, bytes, want, &got, &at) != 0; }, false);
  if (read) {
    result.bytes = got;
  } else if (GetLastError() != ERROR_HANDLE_EOF) {
    result.error = SystemError{static_cast<int>(GetLastError())};
  }
  return result;
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const char* bytes, std::size_t size) {
  if (FailsAsInjected(SystemCall::kWrite)) return false;
  return SeekFile(file, offset) && std::fwrite(bytes, 1, size, file) == size &&
         std::fflush(file) == 0;
}

Appended AppendToFile(std::FILE* file, const char* bytes, std::size_t size) {
  Appended appended;
  if (std::fflush(file) != 0 || size > MAXDWORD) return appended;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  while (appended.written < size) {
    if (const std::optional<SystemFailure> failure = InjectedFailure(SystemCall::kWrite)) {
      appended.error = SystemError{static_cast<int>(ErrorCode(*failure))};
      break;
    }
    const std::size_t room = RoomFor(SystemCall::kWrite, size - appended.written);
    if (room == 0) {
      appended.error = SystemError{ERROR_DISK_FULL};
      break;
    }
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;  // both halves all ones: at the end of the file
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD put = 0;
    if (WriteFile(handle, bytes + appended.written, static_cast<DWORD>(room), &put, &at) == 0) {
      appended.error = SystemError{static_cast<int>(GetLastError())};
      break;
    }
    if (put == 0) break;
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
  if (std::fflush(file) != 0 || FailsAsInjected(SystemCall::kFlush)) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (!FlushFileBuffers(handle)) return false;
  Flushed(reinterpret_cast<std::intptr_t>(handle));
  return true;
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
  if (FailsAsInjected(SystemCall::kTruncate)) return false;
  return size <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max()) &&
         _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

}  // namespace tevra
