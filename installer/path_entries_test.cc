#include "installer/path_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace tevra {
namespace {

constexpr std::wstring_view kFolder = L"C:\\users\\ann\\AppData\\Local\\Programs\\Tevra";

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
  };
  for (const Case& c : cases) {
    const std::wstring added = WithPathEntry(c.path, kFolder);
    EXPECT_EQ(added, c.added) << "case " << &c - cases;
    EXPECT_EQ(WithPathEntry(added, kFolder), added);
    EXPECT_EQ(WithoutPathEntry(c.path, kFolder), c.removed);
    // An install and an uninstall give a PATH without the folder back as it was.
    if (c.removed == c.path) {
      EXPECT_EQ(WithoutPathEntry(added, kFolder), c.path);
    }
  }
}

TEST(PathEntriesTest, KeepsAPathOfAnyLengthWhole) {
  std::wstring path;
  for (int i = 0; i < 3000; ++i) path += L"C:\\tools\\t" + std::to_wstring(i) + L";";
  path += L"C:\\last";
  ASSERT_GT(path.size(), 30000U);
  const std::wstring added = WithPathEntry(path, kFolder);
  EXPECT_EQ(added, path + L";" + std::wstring(kFolder));
  EXPECT_EQ(WithoutPathEntry(added, kFolder), path);
}

TEST(PathEntriesTest, MatchesTheFolderAsWindowsWould) {
  EXPECT_TRUE(NamesFolder(L"C:\\Tevra", L"c:\\tevra\\"));
  EXPECT_FALSE(NamesFolder(L"", L""));
  EXPECT_FALSE(NamesFolder(L"C:\\Tevra\\\\", L"C:\\Tevra"));
  // Only ASCII letters are folded: a non-ASCII letter is compared as it is.
  EXPECT_FALSE(NamesFolder(L"C:\\\u00e9", L"C:\\\u00c9"));
}

}  // namespace
}  // namespace tevra
