#ifndef TEVRA_TESTING_RUN_PROGRAM_H_
#define TEVRA_TESTING_RUN_PROGRAM_H_

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace tevra {

/// What separates the directories of a search path on this system.
extern const char* const kPathListSeparator;

/// True where RunProgram can break a program's console (ProgramOptions
/// close_output and read_limit) and interrupt it (interrupt_signal).
extern const bool kCanBreakConsoles;

/// True where RunProgram can give a program a terminal (ProgramOptions
/// terminal).
extern const bool kCanUseTerminals;

/// The signals that end a program and that it may catch, which
/// interrupt_signal may send.
extern const std::vector<int> kInterruptSignals;

/// How RunProgram starts and treats a program.
struct ProgramOptions {
  /// Where a program named without a directory is looked up (empty: the
  /// system's own way).
  std::string search_path;
  /// Starts the program with its standard output closed.
  bool close_output = false;
  /// Starts the program with its standard output on a pseudo-terminal, in
  /// raw mode, so that its bytes come as they were written.
  bool terminal = false;
  /// Closes the pipe of its standard output once this many bytes have come,
  /// as `| head -c N` does.
  std::size_t read_limit = std::numeric_limits<std::size_t>::max();
  /// Sends this signal (0: none) interrupt_after the program started.
  int interrupt_signal = 0;
  std::chrono::microseconds interrupt_after{0};
  /// Kills a program that runs longer.
  std::chrono::seconds timeout{60};
};

/// What a finished program left.
struct ProgramResult {
  int status = -1;  // the exit status, 128 and the signal for one killed by a signal
  std::string out;  // its standard output
  std::string err;  // its standard error
  std::chrono::steady_clock::duration elapsed{};
  bool timed_out = false;
};

/// Runs command (a program, then its arguments) in directory with standard
/// input empty and standard error in a file of its own, and returns what it
/// left. A program that can't be started
/// has status -1, or 127 when the system says so.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const ProgramOptions& options = {});

}  // namespace tevra

#endif  // TEVRA_TESTING_RUN_PROGRAM_H_
