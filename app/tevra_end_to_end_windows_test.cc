// Runs the built program on Windows beside what its users' other programs
// do to its output: hold it open, replace it at once, end the run by
// TerminateProcess ("End task"). Nothing of a run's own may be left.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/end_to_end_test_util.h"
#include "app/messages.h"
#include "testing/files.h"
#include "testing/run_program.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return fs::path(text).wstring(); }

std::string Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back("@");
    lines.push_back("maxim " + std::to_string(i));
  }
  return CrLfLines(lines);
}

class WindowsEndToEndTest : public EndToEndTest {
 protected:
  // The size of a new file for the root's file named leaf, when there is one.
  std::optional<std::uintmax_t> NewFileSize(const std::string& leaf) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_, error)) {
      if (entry.path().filename().string().rfind("." + leaf + ".tevra-", 0) == 0) {
        const std::uintmax_t size = entry.file_size(error);
        if (!error) return size;
      }
    }
    return std::nullopt;
  }

  // Starts the program, its console output going nowhere, and ends it by
  // TerminateProcess once its new file for sig holds at least written bytes
  // (or once it ended); its exit status.
  DWORD RunTerminated(std::uintmax_t written) {
    std::wstring line = L"\"" + Wide(exe_) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(Wide(exe_).c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, Wide(work_).c_str(), &startup, &process);
    CloseHandle(nothing);
    if (!started) return ~DWORD{0};
    for (;;) {
      const std::optional<std::uintmax_t> size = NewFileSize("sig");
      if ((size && *size >= written) || WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
        break;
      }
    }
    TerminateProcess(process.hProcess, 137);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
  }

  // The names in the root but those of the test's own files.
  std::vector<std::string> Left(const std::vector<std::string>& own) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(own.begin(), own.end(), name) == own.end()) left.push_back(name);
    }
    return left;
  }
};

// Another program holding the output open to read it, sharing reading and
// writing but not its deletion, keeps the name from being replaced: the
// run writes the file in place, and that program reads the new signature
// through the handle it holds.
TEST_F(WindowsEndToEndTest, AnOutputHeldOpenByAnotherProgramIsWrittenInPlace) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput(root_ + "/sig", "0");
  WriteFileBytes(root_ + "/sig", "an old signature, longer than the new one\r\n");
  HANDLE held =
      CreateFileW(Wide(root_ + "/sig").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProgramResult result = RunTevra();
  EXPECT_EQ(result.status, 0) << result.out;
  char bytes[256];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(held, bytes, sizeof bytes, &got, nullptr));
  CloseHandle(held);
  EXPECT_EQ(std::string(bytes, got), "Chi va piano va sano.\r\n");
  EXPECT_EQ(Read("sig"), "Chi va piano va sano.\r\n");
  EXPECT_EQ(Left({"bin", "work", "maxims", "sig"}), std::vector<std::string>());
}

// One that shares only reading keeps every other program from writing it:
// the run can't create its output, and leaves the file and the folder as
// they were.
TEST_F(WindowsEndToEndTest, AnOutputAnotherProgramKeepsFromWritingIsLeftAlone) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput(root_ + "/sig", "0");
  WriteFileBytes(root_ + "/sig", "old\r\n");
  HANDLE held = CreateFileW(Wide(root_ + "/sig").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProgramResult result = RunTevra();
  CloseHandle(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(CannotCreateMessage(root_ + "/sig")), std::string::npos) << result.out;
  EXPECT_EQ(Read("sig"), "old\r\n");
  EXPECT_EQ(Left({"bin", "work", "maxims", "sig"}), std::vector<std::string>());
}

// With the log off runs at once take turns only at the output's
// replacement, where one run finds the old file away for a moment while
// another replaces it: each ends well, and none leaves a file behind, of
// its own or of the system's replacement.
TEST_F(WindowsEndToEndTest, RunsAtOnceWithTheLogOffLeaveNothingBehind) {
  WriteFileBytes(root_ + "/maxims", Numbered(40));
  ConfigureOutput(root_ + "/sig", "0");
  WriteFileBytes(root_ + "/sig", "old");
  std::vector<ProgramResult> results(20);
  std::vector<std::thread> threads;
  for (ProgramResult& result : results) {
    threads.emplace_back([this, &result] { result = RunTevra(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const ProgramResult& result : results) EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(Read("sig").rfind("maxim ", 0), 0u);
  EXPECT_EQ(Left({"bin", "work", "maxims", "sig"}), std::vector<std::string>());
}

// A run ended by TerminateProcess ("End task") while it writes runs
// nothing of its own: the system deletes the new file, and the name keeps
// the old signature.
TEST_F(WindowsEndToEndTest, ARunEndedByTerminateProcessLeavesNoNewFile) {
  // A large header makes every run write for a while; each is ended before
  // its last bytes are written.
  constexpr std::uintmax_t kHeader = 8 << 20;
  WriteFileBytes(root_ + "/maxims", Numbered(100));
  WriteFileBytes(root_ + "/header", std::string(kHeader, 'h'));
  Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "0", "@" + root_ + "/header", "."});
  WriteFileBytes(root_ + "/sig", "old");
  std::mt19937 random(29);
  for (int run = 0; run < 20; ++run) {
    EXPECT_EQ(RunTerminated(run == 0 ? 0 : random() % kHeader), 137u) << "run " << run;
    EXPECT_EQ(Read("sig"), "old") << "run " << run;
    EXPECT_EQ(Left({"bin", "work", "maxims", "header", "sig"}), std::vector<std::string>())
        << "run " << run;
  }
}

}  // namespace
}  // namespace tevra
