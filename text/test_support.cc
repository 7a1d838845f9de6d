/*
 * Gives tests scratch directories, whole-file reads and writes, CR LF text, and a way to run a
 * program and capture what it prints. The directories go into one list that is emptied from disk
 * when static objects are destroyed at normal exit. RunProgram has one body for Windows and one
 * for other systems; both drain the output pipe before waiting for the program, and leave status
 * at -1 when no process could be created.
 */
#include "text/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tevra {

namespace {

// Removes the directories the tests made when the test program ends.
struct MadeDirectories {
  ~MadeDirectories() {
    for (const std::filesystem::path& path : paths) {
      // The error_code overload reports a failed removal here instead of throwing, since an
      // exception leaving a destructor would end the program.
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  }
  std::vector<std::filesystem::path> paths;
};

MadeDirectories made_directories;

}  // namespace

std::string MakeTempDirectory() {
  // Keeps names apart within one process even if two calls seed their generators from the same
  // clock reading.
  static std::atomic<unsigned> counter{0};
  std::mt19937_64 generator(static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  for (;;) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tevra-test-" + std::to_string(generator()) + "-" + std::to_string(counter++));
    std::error_code error;
    // False also when the path already exists, so a directory left by another run is never taken
    // over; the loop then tries a new name.
    if (std::filesystem::create_directory(path, error)) {
      made_directories.paths.push_back(path);
      return path.string();
    }
  }
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first pushes buffered bytes out, so that a late write error is seen by the check
  // below.
  file.close();
  ASSERT_TRUE(file) << "can't write " << path;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

#if defined(_WIN32)

// The program is looked up on search_path (by SearchPath, since
// CreateProcess would look beside the test program first), its standard
// output is a pipe read to the end.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& search_path) {
  ProgramResult result;
  std::string program = command[0];
  // A name with a separator or a drive colon is used as it stands; only a bare name is searched
  // for.
  if (!search_path.empty() && program.find_first_of("\\/:") == std::string::npos) {
    char found[MAX_PATH];
    if (SearchPathA(search_path.c_str(), program.c_str(), ".exe", MAX_PATH, found, nullptr) == 0) {
      return result;
    }
    program = found;
  }
  // Each word is quoted so that spaces don't split it: {"p", "a b"} becomes "p" "a b".
  std::string line = "\"" + program + "\"";
  for (std::size_t i = 1; i < command.size(); ++i) line += " \"" + command[i] + "\"";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  // Both ends were created inheritable; the child needs only the write end.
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
  // The child holds its own copy of the write end. While this one stayed open, the read loop would
  // never see the pipe's end.
  CloseHandle(write_end);
  CloseHandle(null_input);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.out.append(buffer, got);
    }
    // Waiting comes after the pipe is drained: a child blocked on a full pipe would never finish.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return result;
}

#else

// Forks, points the child's standard input and output at /dev/null and the pipe, and collects the
// output until each write end is closed. Exit status 126 means the directory could not be entered,
// 127 that the program could not be executed.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& search_path) {
  ProgramResult result;
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  // The pointers refer into command's strings, which stay alive through the call; execvp needs the
  // closing null.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, 0);
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    // _exit skips static destructors; a plain exit would run the child's copy of made_directories
    // and delete the directories the parent still uses.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // Set in the child only, so the tests' own PATH stays as it was. execvp searches it for names
    // without a slash.
    if (!search_path.empty()) setenv("PATH", search_path.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      // A signal interrupted the read before any bytes came, so it is tried again.
      if (errno == EINTR) continue;
      break;
    }
    result.out.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    // A program ended by a signal gets 128 plus its number, as shells report it: signal 9 gives
    // 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

#endif

}  // namespace tevra
