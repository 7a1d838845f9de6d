#include "installer/path_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace tevra {
namespace {

constexpr std::wstring_view kFolder = L"C:\\users\\ann\\AppData\\Local\\Programs\\Tevra";

// The system's expansion for this user: known variables replaced, the rest
// left as written.
std::wstring Expand(std::wstring_view entry) {
  const std::pair<std::wstring_view, std::wstring_view> variables[] = {
      {L"%LOCALAPPDATA%", L"C:\\users\\ann\\AppData\\Local"},
      {L"%USERPROFILE%", L"C:\\users\\ann"}};
  std::wstring text(entry);
  for (const auto& [name, value] : variables) {
    for (std::size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

TEST(PathEntriesTest, AddsTheFolderOnceAndRemovesOnlyIt) {
  struct Case {
    std::wstring path;
    std::wstring added;
    std::wstring removed;
  };
  const std::wstring t(kFolder);
  const Case cases[] = {
      {L"", t, L""},
      {L"C:\\bin", L"C:\\bin;" + t, L"C:\\bin"},
      // Empty entries, a trailing separator and a quoted entry holding a
      // separator keep their characters and their places.
      {L"C:\\bin;;D:\\x;", L"C:\\bin;;D:\\x;;" + t, L"C:\\bin;;D:\\x;"},
      {L"\"C:\\a;b\";%USERPROFILE%\\bin", L"\"C:\\a;b\";%USERPROFILE%\\bin;" + t,
       L"\"C:\\a;b\";%USERPROFILE%\\bin"},
      // Already there, in another case or with a trailing backslash.
      {t, t, L""},
      {L"C:\\bin;" + t + L";D:\\x", L"C:\\bin;" + t + L";D:\\x", L"C:\\bin;D:\\x"},
      {L"c:\\USERS\\ann\\appdata\\local\\programs\\tevra\\;C:\\bin",
       L"c:\\USERS\\ann\\appdata\\local\\programs\\tevra\\;C:\\bin", L"C:\\bin"},
      {t + L";C:\\bin;" + t, t + L";C:\\bin;" + t, L"C:\\bin"},
      // Names that only start or end like the folder are other folders.
      {t + L"2;X" + t, t + L"2;X" + t + L";" + t, t + L"2;X" + t},
      {L" " + t, L" " + t + L";" + t, L" " + t},
      // Spelled with the variables the README itself gives, in any case.
      {L"%LOCALAPPDATA%\\Programs\\Tevra", L"%LOCALAPPDATA%\\Programs\\Tevra", L""},
      {L"C:\\bin;%LOCALAPPDATA%\\programs\\TEVRA\\;D:\\x",
       L"C:\\bin;%LOCALAPPDATA%\\programs\\TEVRA\\;D:\\x", L"C:\\bin;D:\\x"},
      {L"%USERPROFILE%\\AppData\\Local\\Programs\\Tevra;" + t,
       L"%USERPROFILE%\\AppData\\Local\\Programs\\Tevra;" + t, L""},
      // A variable the system does not know stays as written: another folder.
      {L"%NOSUCH%\\Programs\\Tevra", L"%NOSUCH%\\Programs\\Tevra;" + t,
       L"%NOSUCH%\\Programs\\Tevra"},
  };
  for (const Case& c : cases) {
    const std::wstring added = WithPathEntry(c.path, kFolder, Expand);
    EXPECT_EQ(added, c.added) << "case " << &c - cases;
    EXPECT_EQ(WithPathEntry(added, kFolder, Expand), added);
    EXPECT_EQ(WithoutPathEntry(c.path, kFolder, Expand), c.removed);
    // An install and an uninstall give a PATH without the folder back as it was.
    if (c.removed == c.path) {
      EXPECT_EQ(WithoutPathEntry(added, kFolder, Expand), c.path);
    }
  }
}

TEST(PathEntriesTest, KeepsAPathOfAnyLengthWhole) {
  std::wstring path;
  for (int i = 0; i < 3000; ++i) path += L"C:\\tools\\t" + std::to_wstring(i) + L";";
  path += L"C:\\last";
  ASSERT_GT(path.size(), 30000U);
  const std::wstring added = WithPathEntry(path, kFolder, Expand);
  EXPECT_EQ(added, path + L";" + std::wstring(kFolder));
  EXPECT_EQ(WithoutPathEntry(added, kFolder, Expand), path);
}

TEST(PathEntriesTest, MatchesTheFolderAsWindowsWould) {
  EXPECT_TRUE(NamesFolder(L"C:\\Tevra", L"c:\\tevra\\", Expand));
  EXPECT_FALSE(NamesFolder(L"", L"", Expand));
  EXPECT_FALSE(NamesFolder(L"C:\\Tevra\\\\", L"C:\\Tevra", Expand));
  // Only ASCII letters are folded: a non-ASCII letter is compared as it is.
  EXPECT_FALSE(NamesFolder(L"C:\\\u00e9", L"C:\\\u00c9", Expand));
  // Only an entry with a variable is expanded.
  EXPECT_TRUE(NamesFolder(L"%USERPROFILE%\\AppData\\Local\\Programs\\Tevra", kFolder, Expand));
  EXPECT_FALSE(NamesFolder(L"C:\\bin", kFolder, [](std::wstring_view) -> std::wstring {
    ADD_FAILURE() << "an entry without a variable was expanded";
    return {};
  }));
}

}  // namespace
}  // namespace tevra
