#ifndef TEVRA_SYSTEM_CONSOLE_H_
#define TEVRA_SYSTEM_CONSOLE_H_

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace tevra {

/// Makes a console that is broken stop nothing: opens standard input, output
/// and error that are closed on the null device, for reading only, so that
/// no file the program opens takes their place and writes there fail, and
/// lets a write to a console pipe closed early, or one past the file-size
/// limit, fail instead of ending the program (SIGPIPE and SIGXFSZ ignored).
void PrepareStandardStreams();

/// True when standard output is a terminal that shows UTF-8, as those on
/// Linux do; false for a file or a pipe, and for a Windows console, whose
/// OEM code pages (437, 850) show the program's bytes as they are.
bool StandardOutputTakesUtf8();

/// True when standard output is a Windows console, which shows characters
/// beyond its code page only through its wide-text call; false for a file
/// or a pipe, and on Linux, whose terminals take UTF-8 as bytes.
bool StandardOutputTakesWideText();

/// Writes text to the console that standard output is through its
/// wide-text call (WriteConsoleW), in one call; returns how many of its
/// UTF-16 units the console took: 0 when the call failed or there is no
/// such call.
std::size_t WriteWideToStandardOutput(std::u16string_view text);

/// Returns standard output set to pass bytes through unchanged (no CR added
/// before LF), the one stream for everything the program shows.
std::FILE* BinaryStandardOutput();

/// Returns standard error set to pass bytes through unchanged, for the
/// lines that say why a run did less than asked.
std::FILE* BinaryStandardError();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_CONSOLE_H_
