#ifndef TEVRA_SYSTEM_CONSOLE_H_
#define TEVRA_SYSTEM_CONSOLE_H_

#include <cstdio>

namespace tevra {

/// Returns standard output set to pass bytes through unchanged (no CR added
/// before LF), the one stream for everything the program shows.
std::FILE* BinaryStandardOutput();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_CONSOLE_H_
