#include "system/replace_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tevra {
namespace {

// The new file to remove should the program be interrupted by Ctrl-C or the
// console closing; set once the file exists, cleared after its rename.
const char* volatile pending_removal = nullptr;

BOOL WINAPI RemovePendingAndStop(DWORD) {
  const char* path = pending_removal;
  // The file was opened to allow this: it goes when the program ends.
  if (path != nullptr) DeleteFileA(path);
  return FALSE;  // the system then ends the program as usual
}

void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(RemovePendingAndStop, TRUE);
}

std::string Directory(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

bool ReplacementFile::Start(const std::string& path) {
  Abandon();
  if (!IsUsablePath(path)) return false;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
    // Links, devices, read-only and hidden or system files are written in
    // place, keeping what they are.
    constexpr DWORD kKeepInPlace = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY |
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((attributes.dwFileAttributes & kKeepInPlace) != 0) return false;
    HANDLE old =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (old == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool single = GetFileInformationByHandle(old, &info) && info.nNumberOfLinks == 1 &&
                        GetFileType(old) == FILE_TYPE_DISK;
    CloseHandle(old);
    if (!single) return false;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  const std::string directory = Directory(path);
  const std::string name = path.substr(directory.size());
  RemoveOnInterrupt();
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary_ = TemporaryName(directory, name);
    HANDLE handle =
        CreateFileA(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      temporary_.clear();
      if (error == ERROR_FILE_EXISTS) continue;
      break;
    }
    pending_removal = temporary_.c_str();
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
      CloseHandle(handle);
      break;
    }
    file_ = File(_fdopen(fd, "wb"));
    if (file_.get() == nullptr) {
      _close(fd);
      break;
    }
    target_ = path;
    return true;
  }
  Abandon();
  return false;
}

bool ReplacementFile::RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void ReplacementFile::Remove(const std::string& path) { DeleteFileA(path.c_str()); }

void ReplacementFile::NothingToRemove() { pending_removal = nullptr; }

}  // namespace tevra
