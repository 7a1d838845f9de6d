#ifndef TEVRA_APP_CONSOLE_H_
#define TEVRA_APP_CONSOLE_H_

#include <cstdio>

namespace tevra {

/// Returns standard output set to pass bytes through unchanged (no CR added
/// before LF), the one stream for everything the program shows.
std::FILE* BinaryStandardOutput();

}  // namespace tevra

#endif  // TEVRA_APP_CONSOLE_H_
