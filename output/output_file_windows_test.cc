// The write path under the crash fake on Windows: what a power cut would
// leave at each point of a run, by what its flushes made durable.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "output/output_file.h"
#include "output/output_file_test_util.h"
#include "system/fault_injection.h"
#include "system/file_identity.h"
#include "system/native_identity_windows.h"
#include "testing/files.h"

namespace tevra {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  *attributes = info.dwFileAttributes;
  return IdentityOfInformation(info);
}

// The identity of what path names (a folder too); nothing where it can't be
// opened (a file about to be deleted).
std::optional<FileIdentity> IdentityOfPath(const std::wstring& path, DWORD* attributes) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle, attributes);
  CloseHandle(handle);
  return identity;
}

// All that handle's file holds, read without moving its position; through
// a handle of its own where it may only be written.
std::string ContentOf(HANDLE handle) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return {};
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  LARGE_INTEGER position{};
  SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT);
  OVERLAPPED at{};
  DWORD got = 0;
  const bool read =
      bytes.empty() || ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &at);
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (read) return bytes.substr(0, got);
  std::wstring name(MAX_PATH * 2, L'\0');
  name.resize(GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0));
  HANDLE reading = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (reading == INVALID_HANDLE_VALUE) return {};
  got = 0;
  if (!bytes.empty() &&
      !ReadFile(reading, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
    got = 0;
  }
  CloseHandle(reading);
  return bytes.substr(0, got);
}

}  // namespace

std::optional<FileIdentity> DirectoryIdentity(const std::string& path) {
  DWORD attributes = 0;
  return IdentityOfPath(fs::path(path).wstring(), &attributes);
}

std::optional<FileIdentity> RegularFileIdentity(const fs::path& path) {
  DWORD attributes = 0;
  const std::optional<FileIdentity> identity = IdentityOfPath(path.wstring(), &attributes);
  if (!identity || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return identity;
}

std::optional<FlushSubject> SubjectOfFlush(std::intptr_t subject) {
  HANDLE handle = reinterpret_cast<HANDLE>(subject);
  DWORD attributes = 0;
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle, &attributes);
  if (!identity) return std::nullopt;
  FlushSubject flushed;
  flushed.identity = *identity;
  flushed.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!flushed.directory) flushed.content = ContentOf(handle);
  return flushed;
}

namespace {

// The fake itself: a new file moved over the old one without its data
// flushed leaves an empty file after a power cut once the folder's names
// are flushed; before that, the old.
TEST(CrashFakeWindowsTest, DropsWhatWasNotFlushed) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "old");
  CrashFake fake(dir);
  WriteFileBytes(dir + "/new", "new");
  fs::rename(dir + "/new", dir + "/sig");
  EXPECT_EQ(fake.After("sig"), std::optional<std::string>("old"));
  HANDLE folder =
      CreateFileW(fs::path(dir).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  Flushed(reinterpret_cast<std::intptr_t>(folder));
  CloseHandle(folder);
  EXPECT_EQ(fake.After("sig"), std::optional<std::string>(""));
}

// At every point of a run a power cut leaves the old signature or the new
// one, whole, and after the run ended well, the new one: replaced by a new
// file, made where there was none, or written in place (a file of two
// links).
TEST(OutputFileCrashWindowsTest, APowerCutLeavesTheOldOrTheNewWholeAndAfterTheRunTheNew) {
  const struct {
    const char* what;
    const char* old;  // null: no file there
    bool second_link;
  } cases[] = {
      {"replaced by a new file", "the old one\r\n", false},
      {"made where there was none", nullptr, false},
      {"written in place", "the old signature, longer\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectAPowerCutToLeaveTheOldOrTheNew(c.old, c.second_link);
  }
}

// The folder's names are flushed with no more rights than a flush needs: a
// program that holds the folder open without sharing its reading (the run
// may still add and rename files there) leaves the run's new name flushed.
TEST(OutputFileCrashWindowsTest, AFolderHeldWithoutSharingItsReadingIsFlushed) {
  const std::string dir = MakeTempDirectory();
  WriteFileBytes(dir + "/sig", "the old one\r\n");
  HANDLE holder = CreateFileW(fs::path(dir).wstring().c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  OutputFile output;
  output.Open(dir + "/sig", {});
  ASSERT_TRUE(output.Create(dir + "/sig", {}));
  output.sink()->Write("the new signature\r\n");
  EXPECT_EQ(output.Close(), OutputFile::Closed::kWritten);
  CloseHandle(holder);
  EXPECT_EQ(ReadFileBytes(dir + "/sig"), "the new signature\r\n");
}

}  // namespace
}  // namespace tevra
