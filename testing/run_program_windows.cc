#include "testing/run_program.h"

#include <windows.h>

#include <algorithm>

namespace tevra {

const char* const kPathListSeparator = ";";
const bool kCanBreakConsoles = false;
const std::vector<int> kInterruptSignals;

// The program is looked up on search_path (by SearchPath, since
// CreateProcess would look beside the test program first), its standard
// output is a pipe read to the end. Consoles are never broken here, and the
// timeout only counts once the output has ended.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const ProgramOptions& options) {
  ProgramResult result;
  const auto start = std::chrono::steady_clock::now();
  const std::string& search_path = options.search_path;
  std::string program = command[0];
  if (!search_path.empty() && program.find_first_of("\\/:") == std::string::npos) {
    char found[MAX_PATH];
    if (SearchPathA(search_path.c_str(), program.c_str(), ".exe", MAX_PATH, found, nullptr) == 0) {
      return result;
    }
    program = found;
  }
  std::string line = "\"" + program + "\"";
  for (std::size_t i = 1; i < command.size(); ++i) line += " \"" + command[i] + "\"";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, directory.c_str(), &startup, &process);
  CloseHandle(write_end);
  CloseHandle(null_input);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.out.append(buffer, got);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(options.timeout - waited);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::max<long long>(
                                                  left.count(), 0))) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 137);
      result.timed_out = true;
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  result.elapsed = std::chrono::steady_clock::now() - start;
  return result;
}

}  // namespace tevra
