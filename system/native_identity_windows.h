#ifndef TEVRA_SYSTEM_NATIVE_IDENTITY_WINDOWS_H_
#define TEVRA_SYSTEM_NATIVE_IDENTITY_WINDOWS_H_

#include <windows.h>

#include <cstdint>
#include <optional>

#include "system/file_identity.h"

namespace tevra {

/// The identity of the file that the system described in info.
inline FileIdentity IdentityOfInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

/// The identity of the file open as handle; nothing when the system can't
/// tell (a device, a pipe).
inline std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return IdentityOfInformation(info);
}

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NATIVE_IDENTITY_WINDOWS_H_
