#ifndef TEVRA_HISTORY_REFERENCE_LOG_TEST_UTIL_H_
#define TEVRA_HISTORY_REFERENCE_LOG_TEST_UTIL_H_

// The usage log read the slow and obvious way, one character at a time, so
// that the program's fast readings of it can be checked against the rule.

#include <string>
#include <string_view>
#include <vector>

#include "maxims/maxim_index.h"

namespace tevra {

/// A word of a usage log: a run of characters above 32 (space).
struct LogWord {
  std::string text;  // its first 255 characters
  bool cut = false;  // set when it had more
};

/// The words of log up to its first character 26, split at the characters
/// of code 32 and below.
std::vector<LogWord> ReferenceLogWords(std::string_view log);

/// The entries of log that count, in order: its words that are numbers, a
/// cut one never.
std::vector<MaximIndex> ReferenceLogEntries(std::string_view log);

}  // namespace tevra

#endif  // TEVRA_HISTORY_REFERENCE_LOG_TEST_UTIL_H_
