// Runs the built program on Windows beside what its users' other programs
// do to its output: hold it open, replace it at once, end the run by
// TerminateProcess ("End task"). Nothing of a run's own may be left.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

  // The size of the root's file named leaf, when there is one.
  std::optional<std::uintmax_t> FileSize(const std::string& leaf) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(root_ + "/" + leaf, error);
    return error ? std::nullopt : std::optional<std::uintmax_t>(size);
  }

  // Starts the program, its console output going nowhere, and ends it once
  // size() is at least written (or once it ended): by TerminateProcess, or
  // with ctrl_c by a Ctrl-C in a console of its own (which this process
  // attaches to for the while, its own Ctrl-C ignored); its exit status.
  DWORD RunEnded(const std::function<std::optional<std::uintmax_t>()>& size, std::uintmax_t written,
                 bool ctrl_c = false) {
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
    const BOOL started = CreateProcessW(Wide(exe_).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        ctrl_c ? CREATE_NEW_CONSOLE : 0, nullptr,
                                        Wide(work_).c_str(), &startup, &process);
    CloseHandle(nothing);
    if (!started) return ~DWORD{0};
    bool attached = false;
    if (ctrl_c) {
      FreeConsole();
      SetConsoleCtrlHandler(nullptr, TRUE);
      // The program's console is there once it runs.
      for (int i = 0; i < 1000 && !attached; ++i) {
        attached = AttachConsole(process.dwProcessId) != 0;
        if (!attached) Sleep(1);
      }
    }
    for (;;) {
      const std::optional<std::uintmax_t> now = size();
      if ((now && *now >= written) || WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
        break;
      }
    }
    if (!attached || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ||
        WaitForSingleObject(process.hProcess, 10000) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 137);
    }
    if (ctrl_c) {
      FreeConsole();
      SetConsoleCtrlHandler(nullptr, FALSE);
    }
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

// A reader that holds the output a moment without sharing its deletion, as
// most programs read a file, is waited for: it reads the old signature
// whole, and the new one then replaces the file as usual, never written in
// place under it.
TEST_F(WindowsEndToEndTest, AReaderHoldingTheOutputAMomentIsWaitedFor) {
  WriteFileBytes(root_ + "/maxims", kOneMaxim);
  ConfigureOutput(root_ + "/sig", "0");
  const std::string old = "an old signature, longer than the new one\r\n";
  WriteFileBytes(root_ + "/sig", old);
  HANDLE held =
      CreateFileW(Wide(root_ + "/sig").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string read;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char bytes[256];
    DWORD got = 0;
    if (ReadFile(held, bytes, sizeof bytes, &got, nullptr)) read.assign(bytes, got);
    CloseHandle(held);
  });
  const ProgramResult result = RunTevra();
  reader.join();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(read, old);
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

// Sync and backup clients hold the files they watch open with delete
// access, sharing everything with every other program. Such a hold on
// tevra.cfg, the maxims file, an include or the usage log changes nothing:
// the run shows, writes and logs what it does when nobody holds the file,
// and the log's lock, its append and a new cycle's cut all work through it.
TEST_F(WindowsEndToEndTest, AFileHeldWithDeleteAccessReadsAsIfNobodyHeldIt) {
  const std::string footer = "-- a footer\r\n";
  struct Case {
    const char* what;
    std::string held;  // below the root
    int maxims;
    std::string log;  // before the run
    std::string sig;  // what the run writes
    std::string log_after;
  };
  const Case cases[] = {
      {"tevra.cfg", "bin/tevra.cfg", 2, "1\r\n", "maxim 2\r\n", "1\r\n2\r\n"},
      {"the maxims file", "maxims", 2, "1\r\n", "maxim 2\r\n", "1\r\n2\r\n"},
      {"an include", "footer", 2, "1\r\n", "maxim 2\r\n", "1\r\n2\r\n"},
      {"the usage log", "tevra.log", 2, "1\r\n", "maxim 2\r\n", "1\r\n2\r\n"},
      {"the usage log, at a new cycle", "tevra.log", 1, "1\r\n", "maxim 1\r\n", "1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&] {
      WriteFileBytes(root_ + "/maxims", Numbered(c.maxims));
      WriteFileBytes(root_ + "/footer", footer);
      WriteFileBytes(root_ + "/tevra.log", c.log);
      Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "1", "", "@" + root_ + "/footer"});
      fs::remove(root_ + "/sig");
    };
    prepare();
    const ProgramResult free_run = RunTevra();
    ASSERT_EQ(free_run.status, 0) << free_run.out;
    EXPECT_EQ(Read("sig"), c.sig + footer);
    EXPECT_EQ(Read("tevra.log"), c.log_after);
    const auto after_free_run = Snapshot();

    prepare();
    HANDLE held = CreateFileW(Wide(root_ + "/" + c.held).c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProgramResult held_run = RunTevra();
    CloseHandle(held);
    EXPECT_EQ(held_run.status, 0) << held_run.out;
    EXPECT_EQ(held_run.out, free_run.out);
    EXPECT_EQ(Snapshot(), after_free_run);
  }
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
    const std::uintmax_t written = run == 0 ? 0 : random() % kHeader;
    EXPECT_EQ(RunEnded([this] { return NewFileSize("sig"); }, written), 137u) << "run " << run;
    EXPECT_EQ(Read("sig"), "old") << "run " << run;
    EXPECT_EQ(Left({"bin", "work", "maxims", "header", "sig"}), std::vector<std::string>())
        << "run " << run;
  }
}

// Ctrl-C (as Ctrl-Break and a closing console) while a file is written in
// place puts its old content back before the program ends. This file is
// written in place for another program holds it open without sharing its
// deletion, all the while. The program used pauses through the fault seam
// at its first write in place, and is interrupted there each time.
TEST_F(WindowsEndToEndTest, CtrlCWhileWritingInPlacePutsTheOldBack) {
  constexpr std::uintmax_t kHeader = 1 << 20;
  const std::string old = "an old signature\r\n";
  WriteFileBytes(root_ + "/maxims", Numbered(100));
  WriteFileBytes(root_ + "/header", std::string(kHeader, 'h'));
  Configure({root_ + "/", root_ + "/maxims", root_ + "/sig", "0", "@" + root_ + "/header", "."});
  WriteFileBytes(root_ + "/sig", old);
  exe_ = bin_ + "/tevra_paused.exe";
  fs::copy_file(TEVRA_PAUSED_EXECUTABLE, exe_);
  HANDLE paused = CreateEventW(nullptr, TRUE, FALSE, L"Local\\tevra-test-paused-in-place");
  ASSERT_NE(paused, nullptr);
  HANDLE held =
      CreateFileW(Wide(root_ + "/sig").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (int run = 0; run < 3; ++run) {
    ResetEvent(paused);
    const auto at_the_pause = [paused]() -> std::optional<std::uintmax_t> {
      if (WaitForSingleObject(paused, 10) != WAIT_OBJECT_0) return std::nullopt;
      return 1;
    };
    RunEnded(at_the_pause, 1, true);
    EXPECT_EQ(WaitForSingleObject(paused, 0), WAIT_OBJECT_0) << "run " << run << " never paused";
    EXPECT_EQ(Read("sig"), old) << "run " << run;
    EXPECT_EQ(Left({"bin", "work", "maxims", "header", "sig"}), std::vector<std::string>())
        << "run " << run;
  }
  CloseHandle(held);
  CloseHandle(paused);
}

}  // namespace
}  // namespace tevra
