#include "testing/run_program.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tevra {

const char* const kPathListSeparator = ";";
const bool kCanBreakConsoles = false;
const bool kCanUseTerminals = false;
const std::vector<int> kInterruptSignals;

namespace {

// The tests name files in UTF-8, which holds every character.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A program that can't be started leaves status -1 and no output, which
// alone don't tell a test's reader why; the system's error does.
void ReportNotStarted(const std::wstring& program, const char* step) {
  std::fprintf(stderr, "%s failed for %ls: system error %lu\n", step, program.c_str(),
               GetLastError());
}

}  // namespace

// The program is looked up on search_path (by SearchPath, since
// CreateProcess would look beside the test program first), its standard
// output is a pipe read to the end. Consoles are never broken here, and the
// timeout only counts once the output has ended.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const ProgramOptions& options) {
  ProgramResult result;
  const auto start = std::chrono::steady_clock::now();
  std::wstring program = Wide(command[0]);
  if (!options.search_path.empty() && program.find_first_of(L"\\/:") == std::wstring::npos) {
    wchar_t found[MAX_PATH];
    if (SearchPathW(Wide(options.search_path).c_str(), program.c_str(), L".exe", MAX_PATH, found,
                    nullptr) == 0) {
      ReportNotStarted(program, "SearchPath");
      return result;
    }
    program = found;
  }
  std::wstring line = L"\"" + program + L"\"";
  for (std::size_t i = 1; i < command.size(); ++i) line += L" \"" + Wide(command[i]) + L"\"";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Standard error goes to a file of its own, read once the program has
  // ended, and gone when closed.
  wchar_t temp_dir[MAX_PATH];
  wchar_t temp_name[MAX_PATH];
  HANDLE errors = INVALID_HANDLE_VALUE;
  if (GetTempPathW(MAX_PATH, temp_dir) != 0 &&
      GetTempFileNameW(temp_dir, L"err", 0, temp_name) != 0) {
    errors =
        CreateFileW(temp_name, GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = write_end;
  startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, Wide(directory).c_str(), &startup, &process);
  if (!started) ReportNotStarted(program, "CreateProcess");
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
  if (errors != INVALID_HANDLE_VALUE) {
    SetFilePointer(errors, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(errors, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.err.append(buffer, got);
    }
    CloseHandle(errors);
  }
  result.elapsed = std::chrono::steady_clock::now() - start;
  return result;
}

}  // namespace tevra
