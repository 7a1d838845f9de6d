#include "system/replace_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "system/native_identity_windows.h"

namespace tevra {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The longest name a folder entry may have, in UTF-16 units.
constexpr std::size_t kNameMax = 255;

// The new file to remove should the program be ended by Ctrl-C or the
// console closing; published once the file exists, withdrawn once it has
// its name or is gone.
std::atomic<const wchar_t*> pending_removal{nullptr};

BOOL WINAPI RemovePendingAndStop(DWORD) {
  const wchar_t* path = pending_removal.load();
  if (path != nullptr) DeleteFileW(path);
  return FALSE;  // the system then ends the program as usual
}

void RemoveOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(RemovePendingAndStop, TRUE);
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The names in tevra.cfg are in the ANSI code page, as Windows programs read
// text files.
std::wstring Widened(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::size_t LeafStart(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

}  // namespace

ReplacementFile::Opened ReplacementFile::Open(const std::string& path) {
  Abandon();
  CloseOpened();
  path_ = path;
  through_link_ = false;
  replaceable_ = false;
  if (!IsUsablePath(path)) return opened_ = Opened::kRefused;
  // The system follows any links here and checks the permission to write,
  // read-only files included; nothing is created or cut.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return opened_ = Opened::kRefused;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    through_link_ =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return opened_ = Opened::kAbsent;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    identity_ = IdentityOfInformation(info);
    // Hidden and system files keep what they are by being written in place.
    constexpr DWORD kKeepInPlace = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    replaceable_ = info.nNumberOfLinks == 1 && (info.dwFileAttributes & kKeepInPlace) == 0;
  } else {
    identity_ = {};  // a device: no file of the run's is one
  }
  return opened_ = Opened::kExisting;
}

bool ReplacementFile::StartInPlace() {
  HANDLE handle = AsHandle(handle_);
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
      return false;
    }
  }
  const int fd = _open_osfhandle(handle_, _O_WRONLY | _O_BINARY);
  if (fd == -1) return false;
  handle_ = -1;  // the descriptor closes it
  file_ = File(_fdopen(fd, "wb"));
  if (file_.get() == nullptr) {
    _close(fd);
    return false;
  }
  return true;
}

bool ReplacementFile::StartAbsent() {
  if (through_link_) {
    // A link to nothing: the file is made where the link leads.
    HANDLE handle = CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return StartInPlace();
  }
  target_ = Widened(path_);
  if (LeafStart(target_) == target_.size()) return false;
  return MakeNewFile() == Made::kMade;
}

// The file replaced is the one the system opened, named by what the system
// tells of the handle.
bool ReplacementFile::FindTarget() {
  HANDLE handle = AsHandle(handle_);
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
  }
  if (length == 0 || length >= name.size()) return false;
  name.resize(length);
  target_ = name;
  return NameUnchanged();
}

ReplacementFile::Made ReplacementFile::MakeNewFile() {
  const std::wstring& target = target_;
  const std::size_t leaf = LeafStart(target);
  const std::wstring directory = target.substr(0, leaf);
  const std::wstring name = target.substr(leaf);
  RemoveOnInterrupt();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring suffix = Widened(".tevra-" + RandomSuffix());
    temporary_ = directory + L"." + name.substr(0, kNameMax - 1 - suffix.size()) + suffix;
    HANDLE handle =
        CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      temporary_.clear();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error == ERROR_ACCESS_DENIED ? Made::kRefusedHere : Made::kFailed;
    }
    pending_removal.store(temporary_.c_str());
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
      CloseHandle(handle);
      Remove();
      return Made::kFailed;
    }
    file_ = File(_fdopen(fd, "wb"));
    if (file_.get() == nullptr) {
      _close(fd);
      Remove();
      return Made::kFailed;
    }
    return Made::kMade;
  }
  return Made::kFailed;
}

// ReplaceFileW gives the new file the old one's ACL, attributes and streams.
bool ReplacementFile::CarryAttributes() { return true; }

bool ReplacementFile::NameUnchanged() {
  if (opened_ != Opened::kExisting) {
    return GetFileAttributesW(target_.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  HANDLE now = CreateFileW(target_.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (now == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileIdentity> identity = IdentityOfHandle(now);
  CloseHandle(now);
  return identity && *identity == identity_;
}

bool ReplacementFile::TakesThePlace() {
  if (!NameUnchanged()) return false;
  bool placed = false;
  if (opened_ == Opened::kExisting) {
    // The old file is let go of first: the replacement opens it itself.
    CloseOpened();
    placed = ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  } else {
    placed = MoveFileExW(temporary_.c_str(), target_.c_str(), 0) != 0;
  }
  if (!placed) return false;
  pending_removal.store(nullptr);
  temporary_.clear();
  return true;
}

void ReplacementFile::Remove() {
  DeleteFileW(temporary_.c_str());
  pending_removal.store(nullptr);
  temporary_.clear();
}

void ReplacementFile::CloseOpened() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

}  // namespace tevra
