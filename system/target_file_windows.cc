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
#include "system/final_path_windows.h"
#include "system/native_identity_windows.h"
#include "system/target_file.h"
#include "system/target_look.h"
#include "system/target_open.h"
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name the system has for the open file, by what it tells of the
// handle; empty when it tells none.
std::wstring FinalName(HANDLE handle) { return win32::PathOfFinalName(FinalPathOf(handle)); }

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

// What the symbolic link at path holds, as the system keeps it; nothing
// when path is no symbolic link or it can't be read.
std::optional<OpenCalls::Link> ReadLink(const std::wstring& path) {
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
  OpenCalls::Link target;
  target.target.resize(data.substitute_length / sizeof(wchar_t));
  std::memcpy(target.target.data(), buffer.data() + sizeof data + data.substitute_offset,
              target.target.size() * sizeof(wchar_t));
  target.relative = (data.flags & kSymbolicLinkRelative) != 0;
  return target;
}

OpenCalls::Said SaidNow(bool done) {
  if (done) return {true, ErrorKind::kNone, 0};
  const DWORD code = GetLastError();
  return {false, win32::Kind(code), code};
}

// The calls of OpenName on this system: the name is opened as path, and
// the handle opened kept in handle.
class WindowsOpenCalls final : public OpenCalls {
 public:
  explicit WindowsOpenCalls(const std::string& path) : path_(path) {}
  HANDLE handle() const { return handle_; }

  // The system follows any links here and checks the permission to
  // write, read-only files included.
  Said OpenToWrite() override {
    handle_ = Checked(
        SystemCall::kOpen,
        [&] {
          return CreateFileA(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        },
        INVALID_HANDLE_VALUE);
    return SaidNow(handle_ != INVALID_HANDLE_VALUE);
  }
  bool OnDisk() override { return GetFileType(handle_) == FILE_TYPE_DISK; }
  Told FactsOfOpened() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) return {};
    return {true, info.dwFileAttributes, IdentityOfInformation(info), info.nNumberOfLinks,
            (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
  }
  NativePath NameOfOpened() override { return FinalName(handle_); }
  std::optional<std::uint32_t> AttributesOfName() override {
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
  }
  NativePath WholeName() override { return FullPath(Widened(path_)); }
  std::optional<Link> ReadLink(const NativePath& path) override { return tevra::ReadLink(path); }
  Said LookAt(const NativePath& path) override {
    return SaidNow(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
  }

 private:
  const std::string& path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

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

TargetFile::Found TargetFile::OpenNative(bool) {
  WindowsOpenCalls calls(path_);
  const Opening opening = OpenName(calls);
  Native& native = *native_;
  native.handle = calls.handle();
  native.place = Place{-1, opening.folder, opening.leaf, {}, false};
  through_link_ = opening.through_link;
  TakeFacts(opening.identity, opening.regular, opening.links, opening.regular, opening.size);
  marked_ = opening.marked;
  return opening.found;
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
  const std::optional<std::pair<NativePath, NativePath>> place = SplitLeaf(FinalName(handle));
  if (!GetFileInformationByHandle(handle, &native.info) || !place) {
    CloseHandle(handle);
    return Made::kRefused;
  }
  native.place.folder = place->first;
  native.place.leaf = place->second;
  native.handle = handle;
  TakeFacts(IdentityOfInformation(native.info), true, native.info.nNumberOfLinks, true,
            (std::uint64_t{native.info.nFileSizeHigh} << 32) | native.info.nFileSizeLow);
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
  const std::optional<NativePath> placed = PathToRead(native_->place.folder, native_->place.leaf);
  HANDLE handle = placed ? CreateFileW(placed->c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                         : CreateFileA(path_.c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
