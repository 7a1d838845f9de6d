#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include "system/fault_injection_windows.h"
#include "system/new_file.h"
#include "system/new_file_moves.h"
#include "system/win32_rules_windows.h"

namespace tevra {
namespace {

// True when the two folders are one, as names (the system compares names
// without case).
bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Asks the system to delete the file when its last handle is closed, which
// it does however the program ends (TerminateProcess, End task), or not.
bool DeleteWhenClosed(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// The files of the folder named as wine's replacement names its own
// (rf*.tmp).
std::vector<win32::ReplacementFile> ReplacementFilesIn(const std::wstring& folder) {
  std::vector<win32::ReplacementFile> files;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"rf*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    files.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow,
                     (std::uint64_t{found.ftCreationTime.dwHighDateTime} << 32) |
                         found.ftCreationTime.dwLowDateTime});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

// Opens the folder and writes its names out to the disk: nothing when that
// was done, else what the system said. It asks for the write access a flush
// needs and no more: a folder the run may add files to but not list, or
// that another program holds without sharing its reading, is flushed too.
std::optional<DWORD> FlushFolderNames(const std::wstring& folder) {
  HANDLE handle = Checked(
      SystemCall::kOpenDir,
      [&] {
        return CreateFileW(folder.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      },
      INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  const bool flushed =
      Checked(
          SystemCall::kFlush, [&] { return FlushFileBuffers(handle); }, FALSE) != 0;
  const DWORD error = GetLastError();
  if (flushed) Flushed(reinterpret_cast<std::intptr_t>(handle));
  CloseHandle(handle);
  return flushed ? std::nullopt : std::optional<DWORD>(error);
}

std::uint64_t NowInSteps() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

// What the steps work on: the new file's folder, its whole name (empty once
// it took the name it is for), its handle while it is open, and whether the
// stream owns that handle.
struct HandleState {
  std::wstring folder;
  std::wstring path;
  std::wstring leaf;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool stream_owns = false;
};

// The steps over the new file's handle and stream, each one call.
class WindowsSteps final : public MoveSteps {
 public:
  WindowsSteps(HandleState* state, std::FILE** stream) : native_(*state), stream_(*stream) {}
  WindowsSteps(const WindowsSteps&) = delete;
  WindowsSteps& operator=(const WindowsSteps&) = delete;
  ~WindowsSteps() override {
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }

  Said FlushData() override {
    if (!Checked(
            SystemCall::kFlush, [&] { return FlushFileBuffers(native_.handle); }, FALSE)) {
      return Last();
    }
    Flushed(reinterpret_cast<std::intptr_t>(native_.handle));
    return {};
  }
  bool TakeTurn(const NativePath& name) override {
    std::wstring upper = name;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    mutex_ = CreateMutexW(nullptr, FALSE, win32::TurnName(upper).c_str());
    return mutex_ != nullptr && win32::TurnHeld(WaitForSingleObject(
                                    mutex_, static_cast<DWORD>(NewFile::kTurnWait.count())));
  }
  void LetTurnGo() override { ReleaseMutex(mutex_); }
  Said OpenToDelete(const NativePath& name) override {
    HANDLE old =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) return Last();
    CloseHandle(old);
    return {};
  }
  Said KeepAndClose() override {
    if (!DeleteWhenClosed(native_.handle, false)) return Last();
    if (stream_ != nullptr) {
      std::fclose(stream_);
    } else {
      CloseHandle(native_.handle);
    }
    stream_ = nullptr;
    native_.stream_owns = false;
    native_.handle = INVALID_HANDLE_VALUE;
    return {};
  }
  void ReopenToDelete() override {
    native_.handle = CreateFileW(native_.path.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native_.handle != INVALID_HANDLE_VALUE) DeleteWhenClosed(native_.handle, true);
  }
  Said Replace(const NativePath& name) override {
    if (!Checked(
            SystemCall::kRename,
            [&] {
              return ReplaceFileW(name.c_str(), native_.path.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
            },
            FALSE)) {
      return Last();
    }
    native_.path.clear();
    return {};
  }
  Said Move(const NativePath& name) override {
    if (!Checked(
            SystemCall::kRename,
            [&] { return MoveFileExW(native_.path.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH); },
            FALSE)) {
      return Last();
    }
    native_.path.clear();
    return {};
  }
  // Wine's ntdll exports its version; Windows' has no such function.
  bool ReplacementLeavesFiles() override {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }
  std::vector<win32::ReplacementFile> ReplacementFiles() override {
    return ReplacementFilesIn(native_.folder);
  }
  void Remove(const NativePath& name) override { DeleteFileW((native_.folder + name).c_str()); }
  Said FlushFolder() override {
    const std::optional<DWORD> unflushed = FlushFolderNames(native_.folder);
    return unflushed ? Said{win32::Kind(*unflushed), *unflushed} : Said{};
  }
  std::uint64_t Now() override { return NowInSteps(); }

 private:
  // A failure that said nothing is still one.
  static Said Last() {
    const DWORD code = GetLastError() == 0 ? ERROR_GEN_FAILURE : GetLastError();
    return {win32::Kind(code), code};
  }

  HandleState& native_;
  std::FILE*& stream_;
  HANDLE mutex_ = nullptr;
};

}  // namespace

// The new file's handle and names (see HandleState): the stream's handle
// until the file takes its name, then one opened again should it not.
struct NewFile::Native : HandleState {};

void NewFile::NativeDeleter::operator()(Native* native) const { delete native; }

NewFile::NewFile() : native_(new Native) {}

void NewFile::AllowUnnamedFiles(bool) {}

NewFile::Made NewFile::MakeNative(const TargetFile& target) {
  Native& native = *native_;
  native.folder = target.place().folder;
  native.leaf = target.place().leaf;
  HANDLE handle = INVALID_HANDLE_VALUE;
  MadeName made = MakeUnderNewName(native.folder, native.leaf, [&](const NativePath& path) {
    handle = Checked(
        SystemCall::kMakeFile,
        [&] {
          return CreateFileW(path.c_str(), kAccess, kShare, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        },
        INVALID_HANDLE_VALUE);
    return handle == INVALID_HANDLE_VALUE ? std::optional(win32::Kind(GetLastError()))
                                          : std::nullopt;
  });
  if (made.made != Made::kMade) return made.made;
  native.path = std::move(made.path);
  native.handle = handle;
  DeleteWhenClosed(handle, true);
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd == -1) {
    CloseNative(true);
    return Made::kFailed;
  }
  native.stream_owns = true;
  stream_ = _fdopen(fd, "w+b");
  if (stream_ == nullptr) {
    _close(fd);
    native.handle = INVALID_HANDLE_VALUE;
    native.stream_owns = false;
    CloseNative(true);
    return Made::kFailed;
  }
  return Made::kMade;
}

// Read at an offset without moving the stream's position: the handle
// is one of its own once the stream is closed, or the stream's.
std::optional<std::size_t> NewFile::ReadAtNative(std::uint64_t offset, char* bytes,
                                                 std::size_t size) {
  if (native_->handle == INVALID_HANDLE_VALUE) return std::nullopt;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  if (ReadFile(native_->handle, bytes, wanted, &got, &at)) return got;
  return win32::AtEnd(GetLastError()) ? std::optional<std::size_t>(0) : std::nullopt;
}

// ReplaceFileW gives the new file the old one's ACL, attributes and streams
// as they are when it replaces it.
bool NewFile::TakeAttributesNative(const TargetFile&) { return true; }

// The C library's stream makes its writes itself: the fault seam is asked
// once they are done.
NewFile::Placed NewFile::TakeNameNative(const TargetFile& target, Naming naming) {
  Native& native = *native_;
  const Place& place = target.place();
  if (const std::optional<Placed> refused =
          RefusedNaming(native.folder, place.folder, SameFolder)) {
    return *refused;
  }
  LARGE_INTEGER size{};
  if (const std::optional<SystemFailure> failure = InjectedFailure(SystemCall::kWrite)) {
    SetLastError(ErrorCode(*failure));
    return Placed::kFailed;
  }
  if (!GetFileSizeEx(native.handle, &size)) return Placed::kFailed;
  if (RoomFor(SystemCall::kWrite, static_cast<std::size_t>(size.QuadPart)) <
      static_cast<std::size_t>(size.QuadPart)) {
    SetLastError(ERROR_DISK_FULL);
    return Placed::kFailed;
  }
  WindowsSteps steps(&native, &stream_);
  const MovedName moved =
      TakeMovedName(&steps, place.folder + place.leaf, naming == Naming::kReplacing);
  if (moved.told != 0) SetLastError(moved.told);  // what the caller is told
  return moved.placed;
}

void NewFile::RemoveLeftovers() {
  const Native& native = *native_;
  std::vector<ListedFile> listed;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((native.folder + L".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::uint64_t now = NowInSteps();
  do {
    listed.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                          found.ftLastWriteTime.dwLowDateTime});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const NativePath& name : NewFileLeftovers(listed, native.leaf, now)) {
    DeleteFileW((native.folder + name).c_str());
  }
}

// A new file is moved to its name, never linked: no run leaves a second
// name.
bool NewFile::UnnamedInNative(const TargetFile&) const { return false; }

bool NewFile::LinksNewFiles() { return false; }

bool NewFile::RemoveSecondNameNative(const TargetFile&) { return false; }

void NewFile::CloseNative(bool remove) {
  Native& native = *native_;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!native.stream_owns && native.handle != INVALID_HANDLE_VALUE) CloseHandle(native.handle);
  if (remove && !native.path.empty()) DeleteFileW(native.path.c_str());
  native = Native();
}

}  // namespace tevra
