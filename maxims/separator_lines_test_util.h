#ifndef TEVRA_MAXIMS_SEPARATOR_LINES_TEST_UTIL_H_
#define TEVRA_MAXIMS_SEPARATOR_LINES_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/line_reader.h"

namespace tevra {

/// Counts the lines of text that start with "@" by reading it line by line,
/// the plain way to check the faster scans against.
inline std::int32_t CountSeparatorLines(std::string_view text) {
  LineReader reader(text);
  std::string line;
  std::int32_t count = 0;
  while (!reader.AtEnd()) {
    reader.ReadLine(&line);
    if (!line.empty() && line[0] == '@') ++count;
  }
  return count;
}

}  // namespace tevra

#endif  // TEVRA_MAXIMS_SEPARATOR_LINES_TEST_UTIL_H_
