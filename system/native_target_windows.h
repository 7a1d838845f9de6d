#ifndef TEVRA_SYSTEM_NATIVE_TARGET_WINDOWS_H_
#define TEVRA_SYSTEM_NATIVE_TARGET_WINDOWS_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "system/target_file.h"

namespace tevra {

/// What a TargetFile holds on Windows: the handle of the file opened, the
/// folder its name is in (a whole path ending with a separator, without the
/// \\?\ prefix; empty where it is not known) and its name there, and what
/// the system told of the file when it was opened.
struct TargetFile::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring folder;
  std::wstring leaf;
  BY_HANDLE_FILE_INFORMATION info{};
};

/// The names in tevra.cfg are in the ANSI code page, as Windows programs
/// read text files.
inline std::wstring Widened(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

/// Where the last part of path starts.
inline std::size_t LeafStart(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

/// path without the \\?\ prefix that final names have.
inline std::wstring WithoutPrefix(std::wstring path) {
  constexpr std::wstring_view kPrefix = L"\\\\?\\";
  if (path.rfind(kPrefix, 0) == 0) path.erase(0, kPrefix.size());
  return path;
}

/// True when the two folders are one, as names (the system compares names
/// without case).
inline bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_TARGET_WINDOWS_H_
