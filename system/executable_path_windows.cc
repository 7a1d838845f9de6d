#include "system/executable_path.h"

#include <windows.h>

#include <string>

#include "system/final_path_windows.h"
#include "system/native_identity_windows.h"

namespace tevra {
namespace {

// The module's own name, however long.
std::wstring ModuleName() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) return name.substr(0, length);
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

// The name of the file that name ends at, once symbolic links are followed,
// in the \\?\ form that takes paths of any length; empty when the system
// can't tell.
std::wstring FinalName(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::wstring final_name = FinalPathOf(file);
  CloseHandle(file);
  return final_name;
}

}  // namespace

// Kept in wide characters: a folder whose name has characters outside the
// ANSI code page can't be named in it.
NativePath ExecutableDirectory() {
  std::wstring module = ModuleName();
  if (module.empty()) return {};
  // Past MAX_PATH characters the file functions take only the \\?\ form.
  if (module.size() >= MAX_PATH && module.size() > 2 && module[1] == L':') {
    module = L"\\\\?\\" + module;
  }
  const std::wstring final_name = FinalName(module);
  const std::wstring& path = final_name.empty() ? module : final_name;
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

const bool kFindsStartLinks = false;

StartLink StartLinkDirectoryWith(std::string_view /*companion*/) { return {}; }

std::optional<FileIdentity> ExecutableIdentity() {
  HANDLE file =
      CreateFileW(ModuleName().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = IdentityOfHandle(file);
  CloseHandle(file);
  return identity;
}

}  // namespace tevra
