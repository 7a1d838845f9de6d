#ifndef TEVRA_TESTING_FILES_H_
#define TEVRA_TESTING_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tevra {

/// Creates a fresh empty directory under the system's temporary directory,
/// removed with all it holds when the program ends, and returns its path,
/// with no trailing separator.
std::string MakeTempDirectory();

/// Writes bytes to the file at path, replacing it; aborts the program with a
/// message when that fails, since no test can go on without its files.
void WriteFileBytes(const std::string& path, std::string_view bytes);

/// Adds bytes at the end of the file at path; aborts like WriteFileBytes.
void AppendFileBytes(const std::string& path, std::string_view bytes);

/// Returns the bytes of the file at path, or "<missing>" when it can't be read.
std::string ReadFileBytes(const std::string& path);

/// Returns the names in the directory dir, sorted; none when it can't be read.
std::vector<std::string> NamesIn(const std::string& dir);

/// Joins lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace tevra

#endif  // TEVRA_TESTING_FILES_H_
