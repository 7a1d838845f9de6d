#include "system/executable_path.h"

#include <windows.h>

#include <vector>

namespace tevra {

const char* const kDirectorySeparators = "\\/:";

// The settings name files in the ANSI code page, as the C library opens them,
// so the executable's path is turned into that code page too.
std::string ExecutablePath() {
  std::vector<wchar_t> wide(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return {};
    if (length < wide.size()) {
      int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), nullptr, 0,
                                     nullptr, nullptr);
      if (size <= 0) return {};
      std::string narrow(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), narrow.data(), size,
                          nullptr, nullptr);
      return narrow;
    }
    if (wide.size() >= 32768) return {};
    wide.resize(wide.size() * 2);
  }
}

}  // namespace tevra
