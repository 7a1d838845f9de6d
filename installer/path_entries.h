#ifndef TEVRA_INSTALLER_PATH_ENTRIES_H_
#define TEVRA_INSTALLER_PATH_ENTRIES_H_

#include <functional>
#include <string>
#include <string_view>

namespace tevra {

/// The character between two entries of a Windows PATH.
constexpr wchar_t kPathSeparator = L';';

/// Returns a PATH entry as the system reads it, its %NAME% variables
/// replaced by their values (the helper's calls ExpandEnvironmentStringsW);
/// asked only of entries that hold a "%".
using ExpandEntry = std::function<std::wstring(std::wstring_view)>;

/// True when the PATH entry names folder, as written or once expand has
/// replaced its variables (%LOCALAPPDATA%\Programs\Tevra): the same
/// characters with ASCII letters in either case, and one trailing backslash
/// on either side ignored, as Windows finds a folder by any such spelling.
bool NamesFolder(std::wstring_view entry, std::wstring_view folder, const ExpandEntry& expand);

/// Returns path with a separator and folder added after its last entry, so
/// that the old value is the unchanged start of the new one and
/// WithoutPathEntry gives it back byte for byte; returns path itself when
/// an entry names folder already, however it spells it. An empty path
/// becomes folder alone.
std::wstring WithPathEntry(const std::wstring& path, std::wstring_view folder,
                           const ExpandEntry& expand);

/// Returns path without every entry that names folder, however it spells
/// it, and without the separator that went with each; every other entry,
/// empty ones included, keeps its characters and its place.
std::wstring WithoutPathEntry(const std::wstring& path, std::wstring_view folder,
                              const ExpandEntry& expand);

}  // namespace tevra

#endif  // TEVRA_INSTALLER_PATH_ENTRIES_H_
