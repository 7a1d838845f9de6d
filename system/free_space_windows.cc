#include <io.h>
#include <windows.h>

#include <string>

#include "system/final_path_windows.h"
#include "system/free_space.h"

namespace tevra {

// The system tells the room of a folder's volume, this user's quota
// included: the folder is the file's own, by what the system tells of it.
std::optional<SpaceFacts> SpaceFactsOf(std::FILE* file) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  std::wstring name = FinalPathOf(handle);
  const std::size_t separator = name.find_last_of(L'\\');
  if (separator == std::wstring::npos) return std::nullopt;
  name.resize(separator + 1);
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(name.c_str(), &available, &total, nullptr)) return std::nullopt;
  return SpaceFacts{total.QuadPart, available.QuadPart};
}

}  // namespace tevra
