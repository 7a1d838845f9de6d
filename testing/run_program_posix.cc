#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tevra {

const char* const kPathListSeparator = ":";
const bool kCanBreakConsoles = true;
const bool kCanUseTerminals = true;
const std::vector<int> kInterruptSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                                            SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs in the child of a fork, where other threads of the tests may have left
// locks taken: it allocates nothing but for a search path.
[[noreturn]] void StartChild(char* const* argv, const std::string& directory,
                             const ProgramOptions& options, int output, int errors) {
  const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(null_input, 0);
  if (errors != -1) dup2(errors, 2);
  if (options.close_output) {
    close(1);
  } else {
    dup2(output, 1);  // the copy keeps no close-on-exec flag
  }
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (!options.search_path.empty()) setenv("PATH", options.search_path.c_str(), 1);
  // The test program may ignore signals that the child should not.
  signal(SIGPIPE, SIG_DFL);
  // A program ended by SIGQUIT or SIGXCPU leaves no core behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  execvp(argv[0], argv);
  _exit(127);
}

// A file for a program's standard error, read once the program has ended:
// it is never so long that it must be read meanwhile. Null when none can
// be made.
std::FILE* ErrorsFile() {
  std::FILE* errors = std::tmpfile();
  if (errors != nullptr) fcntl(fileno(errors), F_SETFD, FD_CLOEXEC);
  return errors;
}

// Opens the pipe (or, for terminal, the pseudo-terminal in raw mode) of a
// program's standard output into ends; false when that fails.
bool OpenOutput(bool terminal, int ends[2]) {
  if (terminal) {
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) return false;
    termios raw{};
    tcgetattr(ends[1], &raw);
    cfmakeraw(&raw);
    tcsetattr(ends[1], TCSANOW, &raw);
  } else if (pipe(ends) != 0) {
    return false;
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

// All that the file errors holds, which it then closes.
std::string ReadAndClose(std::FILE* errors) {
  std::string text;
  if (errors == nullptr) return text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fileno(errors), buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  std::fclose(errors);
  return text;
}

int Milliseconds(SteadyClock::duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return ms < 0 ? 0 : ms > 1000 ? 1000 : static_cast<int>(ms);
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const ProgramOptions& options) {
  ProgramResult result;
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  std::FILE* errors = nullptr;
  const SteadyClock::time_point start = SteadyClock::now();
  pid_t child = -1;
  {
    // Programs started together from several threads must not inherit each
    // other's pipes, or none would see its output end.
    static std::mutex starting;
    const std::lock_guard<std::mutex> hold(starting);
    errors = ErrorsFile();
    if (!OpenOutput(options.terminal, pipe_ends)) {
      ReadAndClose(errors);
      return result;
    }
    child = fork();
    const int errors_fd = errors == nullptr ? -1 : fileno(errors);
    if (child == 0) StartChild(argv.data(), directory, options, pipe_ends[1], errors_fd);
  }
  close(pipe_ends[1]);
  int output = pipe_ends[0];
  const SteadyClock::time_point deadline = start + options.timeout;
  SteadyClock::time_point interrupt_at = start + options.interrupt_after;
  bool interrupt_pending = options.interrupt_signal != 0 && child > 0;
  while (output != -1) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (interrupt_pending && now >= interrupt_at) {
      kill(child, options.interrupt_signal);
      interrupt_pending = false;
    }
    if (now >= deadline) {
      kill(child, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd ready{output, POLLIN, 0};
    const int wait = Milliseconds((interrupt_pending ? interrupt_at : deadline) - now);
    if (poll(&ready, 1, wait) <= 0) continue;
    char buffer[4096];
    const std::size_t room = options.read_limit - result.out.size();
    const ssize_t got = read(output, buffer, std::min(sizeof buffer, room));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the end, or EIO from a terminal the program closed
    result.out.append(buffer, static_cast<std::size_t>(got));
    if (result.out.size() >= options.read_limit) break;
  }
  close(output);
  int status = 0;
  pid_t ended = 0;
  // A program may go on after its output has been closed: it still gets
  // until the deadline.
  while (child > 0 && (ended = waitpid(child, &status, WNOHANG)) == 0) {
    if (SteadyClock::now() >= deadline) {
      kill(child, SIGKILL);
      result.timed_out = true;
      ended = waitpid(child, &status, 0);
      break;
    }
    usleep(1000);
  }
  if (child > 0 && ended == child) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.err = ReadAndClose(errors);
  result.elapsed = SteadyClock::now() - start;
  return result;
}

}  // namespace tevra
