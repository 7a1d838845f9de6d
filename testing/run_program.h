#ifndef TEVRA_TESTING_RUN_PROGRAM_H_
#define TEVRA_TESTING_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace tevra {

/// What separates the directories of a search path on this system.
extern const char* const kPathListSeparator;

/// What a finished program left: its exit status and its standard output.
struct ProgramResult {
  int status = -1;
  std::string out;
};

/// Runs command (a program, looked up on search_path when that is given and
/// the name has no directory, then its arguments) in directory with standard
/// input empty, and returns its exit status (128 and the signal for one
/// killed by a signal) and standard output bytes. A program that can't be
/// started has status -1, or 127 when the system says so.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& search_path = "");

}  // namespace tevra

#endif  // TEVRA_TESTING_RUN_PROGRAM_H_
