#ifndef TEVRA_SYSTEM_FINAL_PATH_WINDOWS_H_
#define TEVRA_SYSTEM_FINAL_PATH_WINDOWS_H_

#include <windows.h>

#include <string>

namespace tevra {

/// The whole path the system has for the file open as handle, links
/// followed, in the \\?\ form that takes paths of any length (asked again
/// with room for it where MAX_PATH is too short); empty when the system
/// tells none.
inline std::wstring FinalPathOf(HANDLE handle) {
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

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FINAL_PATH_WINDOWS_H_
