#include "system/file_identity.h"

#include <windows.h>

#include "system/file.h"
#include "system/native_identity_windows.h"

namespace tevra {
namespace {

// Asking for no access at all opens any file, even one that another program
// holds; backup semantics let it open directories too.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  if (!IsUsablePath(path)) return std::nullopt;
  HANDLE handle = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

}  // namespace tevra
