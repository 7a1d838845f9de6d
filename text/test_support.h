#ifndef TEVRA_TEXT_TEST_SUPPORT_H_
#define TEVRA_TEXT_TEST_SUPPORT_H_

#include <string>
#include <vector>

namespace tevra {

/// Creates a fresh empty directory under the system's temporary directory
/// and returns its path, with no trailing separator.
std::string MakeTempDirectory();

/// Writes bytes to the file at path, replacing it; fails the test on error.
void WriteFileBytes(const std::string& path, const std::string& bytes);

/// Returns the bytes of the file at path, or "<missing>" when it can't be read.
std::string ReadFileBytes(const std::string& path);

/// Joins lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

/// What a finished program left: its exit status and its standard output.
struct ProgramResult {
  int status = -1;
  std::string out;
};

/// Runs command (a program, looked up on search_path when that is given and
/// the name has no directory, then its arguments) in directory with standard
/// input empty, and returns its exit status and standard output bytes.
ProgramResult RunProgram(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& search_path = "");

}  // namespace tevra

#endif  // TEVRA_TEXT_TEST_SUPPORT_H_
