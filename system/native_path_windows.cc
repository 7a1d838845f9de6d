#include "system/native_path.h"

#include <windows.h>

namespace tevra {

// The settings name files in the ANSI code page, so the messages do too.
std::string NativePathText(const NativePath& path) {
  if (path.empty()) return {};
  const int wide = static_cast<int>(path.size());
  const int size = WideCharToMultiByte(CP_ACP, 0, path.data(), wide, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), wide, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace tevra
