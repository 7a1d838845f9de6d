#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/ending_signals.h"
#include "system/fault_injection_windows.h"
#include "system/native_identity_windows.h"
#include "system/target_file.h"
#include "system/target_look.h"
#include "system/win32_rules_windows.h"

namespace tevra {
namespace {

// The names in tevra.cfg are in the ANSI code page, as Windows programs
// read text files.
std::wstring Widened(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Where the last part of path starts.
std::size_t LeafStart(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
  return win32::PathOfFinalName(name);
}

// The whole path of path, as the system makes it from the current folder;
// empty when it can't be told.
std::wstring FullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  return win32::PathOfFinalName(full);
}

// Splits path into *folder (with its separator) and *leaf; false when it
// has no leaf.
bool Split(const std::wstring& path, std::wstring* folder, std::wstring* leaf) {
  const std::size_t start = LeafStart(path);
  if (path.empty() || start == path.size()) return false;
  *folder = path.substr(0, start);
  *leaf = path.substr(start);
  return true;
}

// The target that the link at path holds, as the system keeps it, and
// whether it is relative to the link's folder; nothing when path is no
// symbolic link or it can't be read.
struct LinkTarget {
  std::wstring target;
  bool relative = false;
};
std::optional<LinkTarget> ReadLink(const std::wstring& path) {
  HANDLE link = Checked(
      SystemCall::kLookUp,
      [&] {
        return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      },
      INVALID_HANDLE_VALUE);
  if (link == INVALID_HANDLE_VALUE) return std::nullopt;
  // A symbolic link's reparse data (the system's headers for drivers
  // define it as REPARSE_DATA_BUFFER).
  struct SymbolicLinkData {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    DWORD flags;
  };
  constexpr DWORD kSymbolicLinkRelative = 1;
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const bool read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
  CloseHandle(link);
  SymbolicLinkData data{};
  if (!read || got < sizeof data) return std::nullopt;
  std::memcpy(&data, buffer.data(), sizeof data);
  if (data.tag != IO_REPARSE_TAG_SYMLINK ||
      sizeof data + std::size_t{data.substitute_offset} + data.substitute_length > got) {
    return std::nullopt;
  }
  LinkTarget target;
  target.target.resize(data.substitute_length / sizeof(wchar_t));
  std::memcpy(target.target.data(), buffer.data() + sizeof data + data.substitute_offset,
              target.target.size() * sizeof(wchar_t));
  target.relative = (data.flags & kSymbolicLinkRelative) != 0;
  if (!target.relative) target.target = win32::PathOfLinkTarget(target.target);
  return target;
}

}  // namespace

// The handle of the file opened, its place, and what the system told of
// the file when it was opened.
struct TargetFile::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Place place;
  BY_HANDLE_FILE_INFORMATION info{};
};

void TargetFile::NativeDeleter::operator()(Native* native) const { delete native; }

TargetFile::TargetFile() : native_(new Native) {}

// The system follows any links here and checks the permission to write,
// read-only files included; nothing is created or cut.
TargetFile::Found TargetFile::OpenNative(bool) {
  Native& native = *native_;
  HANDLE handle = Checked(
      SystemCall::kOpen,
      [&] {
        return CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      },
      INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) {
    if (!win32::NothingThereNow()) return Found::kRefused;
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    through_link_ = attributes != INVALID_FILE_ATTRIBUTES && win32::IsLink(attributes);
    std::wstring folder;
    std::wstring leaf;
    if (!Split(FullPath(Widened(path_)), &folder, &leaf)) return Found::kRefused;
    if (!through_link_) {
      native.place = Place{-1, folder, leaf, {}, false};
    } else if (const std::optional<LinkTarget> link = ReadLink(folder + leaf)) {
      // The system followed the link to find nothing: its file is made
      // where the link leads, at the end, unless something is there by now
      // (another link, whose place is known only once its file is made).
      const std::optional<win32::LinkPlace> led =
          win32::PlaceOfLinkTarget(folder, link->target, link->relative);
      if (led && GetFileAttributesW((led->folder + led->leaf).c_str()) == INVALID_FILE_ATTRIBUTES &&
          win32::NothingThereNow()) {
        native.place = Place{-1, led->folder, led->leaf, {}, false};
      }
    }
    return Found::kAbsent;
  }
  native.handle = handle;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &native.info) &&
      !win32::IsFolder(native.info.dwFileAttributes)) {
    identity_ = IdentityOfInformation(native.info);
    regular_ = true;
    links_ = native.info.nNumberOfLinks;
    owned_ = true;
    marked_ = win32::MarkedToStay(native.info.dwFileAttributes);
    size_ = (std::uint64_t{native.info.nFileSizeHigh} << 32) | native.info.nFileSizeLow;
    if (!Split(FinalName(handle), &native.place.folder, &native.place.leaf))
      native.place.folder.clear();
  }
  return Found::kExisting;
}

// The name is opened again at the end, as at the start.
bool TargetFile::LeadsThereStillNative() { return false; }

const Place& TargetFile::place() const { return native_->place; }

// ReplaceFileW gives the new file what the old one has.
OldFacts TargetFile::OldFactsNative() const { return {}; }

// The system tells an identity only of a file on a disk.
int TargetFile::OwnDescriptorNative() const {
  if (!regular_) return -1;
  const std::pair<int, DWORD> standard[] = {{1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
  for (const auto& [descriptor, which] : standard) {
    const std::optional<FileIdentity> identity = IdentityOfHandle(GetStdHandle(which));
    if (identity && *identity == identity_) return descriptor;
  }
  return -1;
}

File TargetFile::OpenCopyNative(int descriptor) {
  const int copy = _dup(descriptor);
  if (copy == -1) return File();
  std::FILE* stream = _fdopen(copy, "wb");
  if (stream == nullptr) {
    _close(copy);
    return File();
  }
  return File(stream);
}

TargetFile::Made TargetFile::MakeThroughLinkNative() {
  Native& native = *native_;
  HANDLE handle = Checked(
      SystemCall::kOpen,
      [&] {
        return CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      },
      INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) return Made::kRefused;
  const bool made = win32::MadeByThisRun(win32::Kind(GetLastError()));
  if (!GetFileInformationByHandle(handle, &native.info) ||
      !Split(FinalName(handle), &native.place.folder, &native.place.leaf)) {
    CloseHandle(handle);
    return Made::kRefused;
  }
  native.handle = handle;
  identity_ = IdentityOfInformation(native.info);
  regular_ = true;
  links_ = native.info.nNumberOfLinks;
  owned_ = true;
  size_ = (std::uint64_t{native.info.nFileSizeHigh} << 32) | native.info.nFileSizeLow;
  made_ = made;
  return Made::kMade;
}

// A program that Windows ends leaves what it made: the next run writes it.
void TargetFile::KeepMadeNative() {}

void TargetFile::RemoveMadeNative() {
  const std::wstring path = native_->place.folder + native_->place.leaf;
  // Only the file made, and only while it is still empty: another program
  // may have written into it since. Deleting through the handle checked
  // leaves no moment for the name to lead elsewhere.
  HANDLE now = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (now == INVALID_HANDLE_VALUE) return;
  const std::optional<FileIdentity> identity = IdentityOfHandle(now);
  LARGE_INTEGER size{};
  if (identity && GetFileSizeEx(now, &size) &&
      MayRemoveMade(identity_, *identity, static_cast<std::uint64_t>(size.QuadPart))) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(now, FileDispositionInfo, &disposition, sizeof(disposition));
  }
  CloseHandle(now);
}

std::optional<TargetFile::Start> TargetFile::ReadStartNative(std::uint64_t limit) const {
  HANDLE handle =
      native_->place.folder.empty()
          ? CreateFileA(path_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)
          : CreateFileW((native_->place.folder + native_->place.leaf).c_str(), GENERIC_READ,
                        kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<Start> start;
  LARGE_INTEGER size{};
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  if (identity && GetFileSizeEx(handle, &size)) {
    start = StartOfFile(*identity, static_cast<std::uint64_t>(size.QuadPart), identity_, limit,
                        [&](char* bytes, std::size_t wanted, std::uint64_t offset) {
                          OVERLAPPED at{};
                          at.Offset = static_cast<DWORD>(offset);
                          at.OffsetHigh = static_cast<DWORD>(offset >> 32);
                          DWORD got = 0;
                          const auto most =
                              static_cast<DWORD>(std::min<std::size_t>(wanted, 1 << 30));
                          if (ReadFile(handle, bytes, most, &got, &at)) return std::int64_t{got};
                          return win32::AtEnd(GetLastError()) ? std::int64_t{0} : std::int64_t{-1};
                        });
  }
  CloseHandle(handle);
  return start;
}

std::optional<File> TargetFile::TakeForWritingNative() {
  if (native_->handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const int fd =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(native_->handle), _O_WRONLY | _O_BINARY);
  if (fd == -1) return File();
  native_->handle = INVALID_HANDLE_VALUE;  // the descriptor closes it
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    return File();
  }
  return File(stream);
}

void TargetFile::CloseNative() {
  if (native_->handle != INVALID_HANDLE_VALUE) CloseHandle(native_->handle);
  *native_ = Native();
}

}  // namespace tevra
