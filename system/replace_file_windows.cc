#include "system/replace_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "system/fault_injection_windows.h"
#include "system/native_identity_windows.h"

namespace tevra {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The longest name a folder entry may have, in UTF-16 units.

// The new file to remove should the program be ended by Ctrl-C or the
// console closing. The handler runs on a thread of its own: it is given a
// copy of the name that nothing changes while it is published, published
// once the file exists and withdrawn once it has its name or is gone.
constexpr std::size_t kPendingRoom = 32768;
wchar_t pending_name[kPendingRoom];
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

void Publish(const std::wstring& path) {
  pending_removal.store(nullptr);
  if (path.size() >= kPendingRoom) return;
  path.copy(pending_name, path.size());
  pending_name[path.size()] = L'\0';
  pending_removal.store(pending_name);
}

// A replacement that the place refuses, though writing the file in place
// works.
bool Refused(DWORD error) {
  return error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_NOT_SAME_DEVICE ||
         error == ERROR_ACCESS_DENIED;
}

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

// The name the system has for the open file, by what it tells of the
// handle; empty when it tells none.
std::wstring FinalName(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
  }
  if (length == 0 || length >= name.size()) return {};
  name.resize(length);
  return name;
}

// The folder that path is in, as a full path; empty when it can't be told.
std::wstring FullFolderOf(const std::wstring& path) {
  const std::wstring folder = path.substr(0, LeafStart(path));
  const std::wstring asked = folder.empty() ? L"." : folder;
  const DWORD length = GetFullPathNameW(asked.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(asked.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  std::wstring first = FullFolderOf(a), second = FullFolderOf(b);
  // A final name starts with \\?\, which the other may lack.
  const std::wstring_view prefix = L"\\\\?\\";
  for (std::wstring* name : {&first, &second}) {
    if (name->rfind(prefix, 0) == 0) name->erase(0, prefix.size());
  }
  return !first.empty() &&
         CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// The file opened, and the new file's name: whole paths, as the system's
// file functions take them.
struct ReplacementFile::Native {
  HANDLE opened = INVALID_HANDLE_VALUE;
  std::wstring target;     // the name replaced
  std::wstring temporary;  // the new file's, empty while there is none
};

void ReplacementFile::NativeDeleter::operator()(Native* native) const { delete native; }

ReplacementFile::ReplacementFile() : native_(new Native) {}

void ReplacementFile::AllowUnnamedFiles(bool) {}

// The system follows any links here and checks the permission to write,
// read-only files included; nothing is created or cut.
ReplacementFile::Opened ReplacementFile::OpenName(bool) {
  through_link_ = false;
  replaceable_ = false;
  if (!IsUsablePath(path_)) return opened_ = Opened::kRefused;
  HANDLE handle = Checked(
      SystemCall::kOpen,
      [&] {
        return CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      },
      INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return opened_ = Opened::kRefused;
    }
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    through_link_ =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return opened_ = Opened::kAbsent;
  }
  native_->opened = handle;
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

bool ReplacementFile::LeadsToOpened() const {
  if (GetFileType(native_->opened) != FILE_TYPE_DISK) return true;  // a device stays itself
  HANDLE now = CreateFileA(path_.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (now == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileIdentity> identity = IdentityOfHandle(now);
  CloseHandle(now);
  return identity && *identity == identity_;
}

bool ReplacementFile::AdoptOpened(std::optional<std::uint64_t>* regular_size) {
  HANDLE handle = native_->opened;
  LARGE_INTEGER size{};
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size);
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd == -1) return false;
  native_->opened = INVALID_HANDLE_VALUE;  // the descriptor closes it
  file_ = File(_fdopen(fd, "wb"));
  if (file_.get() == nullptr) {
    _close(fd);
    return false;
  }
  if (regular) *regular_size = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

// The file is read through a handle of its own on the same file: the one
// written may only be written.
std::optional<std::string> ReplacementFile::ReadOpened(std::uint64_t limit) const {
  HANDLE written = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.get())));
  HANDLE handle = ReOpenFile(written, GENERIC_READ, kShareAll, 0);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) && static_cast<std::uint64_t>(size.QuadPart) <= limit) {
    content.emplace(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!content->empty() &&
        (!ReadFile(handle, content->data(), static_cast<DWORD>(content->size()), &got, nullptr) ||
         got != content->size())) {
      content.reset();
    }
  }
  CloseHandle(handle);
  return content;
}

bool ReplacementFile::PutBack() {
  HANDLE written = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.get())));
  HANDLE handle = nullptr;
  const bool duplicated = DuplicateHandle(GetCurrentProcess(), written, GetCurrentProcess(),
                                          &handle, 0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
  file_.Close();
  if (!duplicated) return false;
  LARGE_INTEGER start{};
  DWORD put = 0;
  const bool restored =
      SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle) &&
      (backup_->empty() ||
       (WriteFile(handle, backup_->data(), static_cast<DWORD>(backup_->size()), &put, nullptr) &&
        put == backup_->size()));
  CloseHandle(handle);
  return restored;
}

// ReplaceFileW is told what the place refuses by its own failure.
bool ReplacementFile::RenameRefusedThere() const { return false; }

bool ReplacementFile::StartAbsent() {
  if (through_link_) {
    // A link to nothing: the file is made where the link leads.
    HANDLE handle = CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    native_->opened = handle;
    return StartInPlace();
  }
  native_->target = Widened(path_);
  if (LeafStart(native_->target) == native_->target.size()) return false;
  return MakeNewFile() == Made::kMade;
}

// The file replaced is the one the system opened, named by what the system
// tells of the handle.
ReplacementFile::Target ReplacementFile::FindTarget() {
  native_->target = FinalName(native_->opened);
  if (native_->target.empty()) return Target::kUnknown;
  return NameUnchanged() ? Target::kFound : Target::kMoved;
}

ReplacementFile::Made ReplacementFile::MakeNewFile() {
  const std::wstring& target = native_->target;
  const std::size_t leaf = LeafStart(target);
  const std::wstring directory = target.substr(0, leaf);
  const std::wstring name = target.substr(leaf);
  RemoveOnInterrupt();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring suffix = Widened(NewFileSuffix());
    native_->temporary = directory + L"." + name.substr(0, kNameMax - 1 - suffix.size()) + suffix;
    HANDLE handle = Checked(
        SystemCall::kMakeFile,
        [&] {
          return CreateFileW(native_->temporary.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        },
        INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      native_->temporary.clear();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error == ERROR_ACCESS_DENIED ? Made::kRefusedHere : Made::kFailed;
    }
    replacing_ = true;
    Publish(native_->temporary);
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
    return GetFileAttributesW(native_->target.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  HANDLE now = CreateFileW(native_->target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (now == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileIdentity> identity = IdentityOfHandle(now);
  CloseHandle(now);
  return identity && *identity == identity_;
}

// The name leads to another file than the one opened: that one is opened
// through the system in its turn and replaced, where it is in the new
// file's folder.
ReplacementFile::Target ReplacementFile::Retarget() {
  CloseOpened();
  switch (OpenName(false)) {
    case Opened::kRefused: return Target::kUnknown;
    case Opened::kAbsent:
      if (through_link_) return Target::kUnknown;
      native_->target = Widened(path_);
      return LeafStart(native_->target) < native_->target.size() &&
                     SameFolder(native_->target, native_->temporary)
                 ? Target::kFound
                 : Target::kUnknown;
    case Opened::kExisting: break;
  }
  // Runs at once replace the file again and again: one opened as it lost
  // its name is passed over.
  if (!LeadsToOpened()) return Target::kMoved;
  if (!replaceable_ || IsOneOf(identity_, keep_apart_)) return Target::kUnknown;
  native_->target = FinalName(native_->opened);
  return !native_->target.empty() && SameFolder(native_->target, native_->temporary)
             ? Target::kFound
             : Target::kUnknown;
}

// The new file is closed first, and the old one let go of: the replacement
// opens both itself. Should the old file be gone already when the
// replacement can't move the new one (ERROR_UNABLE_TO_MOVE_REPLACEMENT),
// the new one is moved to the name, so that one of them is always there.
ReplacementFile::Placed ReplacementFile::TakesThePlace() {
  if (!file_.Close()) return Placed::kFailed;
  bool placed = false;
  if (opened_ == Opened::kExisting) {
    CloseOpened();
    placed = Checked(
        SystemCall::kRename,
        [&] {
          return ReplaceFileW(native_->target.c_str(), native_->temporary.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        },
        FALSE);
    if (!placed && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      placed = MoveFileExW(native_->temporary.c_str(), native_->target.c_str(), 0) != 0;
    }
  } else {
    placed = Checked(
        SystemCall::kRename,
        [&] { return MoveFileExW(native_->temporary.c_str(), native_->target.c_str(), 0); }, FALSE);
  }
  if (!placed) {
    const DWORD error = GetLastError();
    if (opened_ == Opened::kAbsent &&
        (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      return Placed::kTaken;
    }
    return Refused(error) ? ReadyToWriteInPlace() : Placed::kFailed;
  }
  pending_removal.store(nullptr);
  native_->temporary.clear();
  replacing_ = false;
  return Placed::kPlaced;
}

// The old file would not give way (it is in use, or may not be removed,
// or is on another volume), though it may be written: the new file is
// opened again to be read from, its name given up, and the old one opened
// again through its name, to be written in place.
ReplacementFile::Placed ReplacementFile::ReadyToWriteInPlace() {
  if (opened_ != Opened::kExisting) return Placed::kFailed;
  HANDLE source = CreateFileW(native_->temporary.c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Remove();
  if (source == INVALID_HANDLE_VALUE) return Placed::kFailed;
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(source), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(source);
    return Placed::kFailed;
  }
  file_ = File(_fdopen(fd, "rb"));
  if (file_.get() == nullptr) {
    _close(fd);
    return Placed::kFailed;
  }
  return OpenName(false) == Opened::kExisting ? Placed::kInPlace : Placed::kFailed;
}

void ReplacementFile::Remove() {
  if (!native_->temporary.empty()) DeleteFileW(native_->temporary.c_str());
  pending_removal.store(nullptr);
  native_->temporary.clear();
  replacing_ = false;
}

void ReplacementFile::CloseOpened() {
  if (native_->opened != INVALID_HANDLE_VALUE) CloseHandle(native_->opened);
  native_->opened = INVALID_HANDLE_VALUE;
}

}  // namespace tevra
