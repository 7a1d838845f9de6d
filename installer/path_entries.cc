/*
 * Splits a PATH at its separators and compares each entry with a folder, first as written and
 * then, if it holds a "%", expanded. Adding and removing share that walk and that test, so an
 * entry that stops an addition is also one that a removal takes out.
 */
#include "installer/path_entries.h"

#include <cstddef>

namespace tevra {
namespace {

std::wstring_view WithoutTrailingBackslash(std::wstring_view name) {
  if (!name.empty() && name.back() == L'\\') name.remove_suffix(1);
  return name;
}

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; }

// Calls visit(entry) for each entry of path, in order, empty ones included.
template <typename Visit>
void ForEachEntry(std::wstring_view path, Visit visit) {
  // There is one entry more than there are separators: "" gives one empty entry, and "a;" gives
  // "a" and "".
  for (;;) {
    const std::size_t end = path.find(kPathSeparator);
    visit(path.substr(0, end));
    if (end == std::wstring_view::npos) return;
    path.remove_prefix(end + 1);
  }
}

// True when entry, as written, is folder in another case or with one
// trailing backslash more or less.
bool SpellsFolder(std::wstring_view entry, std::wstring_view folder) {
  entry = WithoutTrailingBackslash(entry);
  folder = WithoutTrailingBackslash(folder);
  // An empty entry or a lone backslash matches nothing, not even an empty folder.
  if (entry.empty() || entry.size() != folder.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (FoldAscii(entry[i]) != FoldAscii(folder[i])) return false;
  }
  return true;
}

}  // namespace

bool NamesFolder(std::wstring_view entry, std::wstring_view folder, const ExpandEntry& expand) {
  if (SpellsFolder(entry, folder)) return true;
  return entry.find(L'%') != std::wstring_view::npos && SpellsFolder(expand(entry), folder);
}

std::wstring WithPathEntry(const std::wstring& path, std::wstring_view folder,
                           const ExpandEntry& expand) {
  bool present = false;
  ForEachEntry(path, [&](std::wstring_view entry) {
    // Once a match is found, the short circuit spares later entries their expansion.
    present = present || NamesFolder(entry, folder, expand);
  });
  if (present) return path;
  std::wstring result = path;
  if (!result.empty()) result += kPathSeparator;
  result += folder;
  return result;
}

std::wstring WithoutPathEntry(const std::wstring& path, std::wstring_view folder,
                              const ExpandEntry& expand) {
  std::wstring result;
  bool first = true;
  ForEachEntry(path, [&](std::wstring_view entry) {
    if (NamesFolder(entry, folder, expand)) return;
    // A flag is needed because result is still empty after an empty first entry: ";a" must keep
    // its separator.
    if (!first) result += kPathSeparator;
    result += entry;
    first = false;
  });
  return result;
}

}  // namespace tevra
