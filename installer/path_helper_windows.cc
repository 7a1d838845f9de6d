// tevra-path: the installer's hand on the user's PATH.
//
//   tevra-path add FOLDER      puts FOLDER on the user's PATH, once
//   tevra-path remove FOLDER   takes every entry naming FOLDER off it
//
// The value HKCU\Environment\Path is read whole through the registry, at any
// length, and written back with its own type (an expandable one stays
// expandable); every other entry keeps its characters. An entry names the
// folder however it spells it: in another case, with a trailing backslash,
// or through variables such as %LOCALAPPDATA%. A value that can't be
// read whole as text is never written. Exit status: 0 done (or nothing to
// do), 1 wrong arguments, 2 the PATH could not be read whole and was left
// alone, 3 it could not be written.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/path_entries.h"

namespace tevra {
namespace {

constexpr int kDone = 0;
constexpr int kUsage = 1;
constexpr int kUnreadable = 2;
constexpr int kUnwritable = 3;

constexpr const wchar_t* kEnvironmentKey = L"Environment";
constexpr const wchar_t* kPathValue = L"Path";

struct PathValue {
  std::wstring text;
  DWORD type = REG_EXPAND_SZ;
  bool exists = false;
};

// Reads the value whole; nothing when it is not plain text that can be
// written back as it was (another type, an odd size, a NUL inside).
std::optional<PathValue> ReadPath(HKEY key) {
  PathValue value;
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, kPathValue, nullptr, &type, nullptr, &size);
  std::vector<BYTE> bytes;
  // The value may grow between two calls: then ask again at its new size.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    bytes.resize(size + sizeof(wchar_t));
    size = static_cast<DWORD>(bytes.size());
    status = RegQueryValueExW(key, kPathValue, nullptr, &type, bytes.data(), &size);
    if (status == ERROR_SUCCESS) break;
  }
  if (status == ERROR_FILE_NOT_FOUND) return value;
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  if (size % sizeof(wchar_t) != 0) return std::nullopt;
  value.text.resize(size / sizeof(wchar_t));
  if (size > 0) CopyMemory(value.text.data(), bytes.data(), size);
  if (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
  if (value.text.find(L'\0') != std::wstring::npos) return std::nullopt;
  value.type = type;
  value.exists = true;
  return value;
}

bool WritePath(HKEY key, const PathValue& old, const std::wstring& text) {
  if (text.empty()) return !old.exists || RegDeleteValueW(key, kPathValue) == ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, kPathValue, 0, old.type, reinterpret_cast<const BYTE*>(text.c_str()),
                        size) == ERROR_SUCCESS;
}

// Tells the running programs (Explorer above all) that the environment
// changed, so that what they start next sees the new PATH.
void AnnounceChange() {
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                      reinterpret_cast<LPARAM>(kEnvironmentKey), SMTO_ABORTIFHUNG, 5000, nullptr);
}

// The entry with its %NAME% variables replaced, as the system reads PATH
// (an expandable value's entries are expanded when a program starts); the
// entry as written when that fails.
std::wstring Expand(std::wstring_view entry) {
  const std::wstring text(entry);
  std::wstring expanded(text.size() + 256, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), expanded.data(),
                                                   static_cast<DWORD>(expanded.size()));
    if (needed == 0) return text;
    if (needed <= expanded.size()) return expanded.substr(0, needed - 1);
    expanded.resize(needed);
  }
  return text;
}

int ChangePath(bool add, const std::wstring& folder) {
  HKEY key = nullptr;
  const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
  const LSTATUS opened = add ? RegCreateKeyExW(HKEY_CURRENT_USER, kEnvironmentKey, 0, nullptr, 0,
                                               access, nullptr, &key, nullptr)
                             : RegOpenKeyExW(HKEY_CURRENT_USER, kEnvironmentKey, 0, access, &key);
  if (!add && opened == ERROR_FILE_NOT_FOUND) return kDone;
  if (opened != ERROR_SUCCESS) return kUnreadable;
  int result = kDone;
  if (const std::optional<PathValue> old = ReadPath(key)) {
    const std::wstring text = add ? WithPathEntry(old->text, folder, Expand)
                                  : WithoutPathEntry(old->text, folder, Expand);
    if (text != old->text) {
      if (WritePath(key, *old, text)) {
        AnnounceChange();
      } else {
        result = kUnwritable;
      }
    }
  } else {
    result = kUnreadable;
  }
  RegCloseKey(key);
  return result;
}

}  // namespace
}  // namespace tevra

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3) return tevra::kUsage;
  const std::wstring verb = arguments[1];
  const std::wstring folder = arguments[2];
  LocalFree(arguments);
  if (folder.empty() || (verb != L"add" && verb != L"remove")) return tevra::kUsage;
  return tevra::ChangePath(verb == L"add", folder);
}
