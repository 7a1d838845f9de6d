/*
 * Cuts the log into words in one pass, then parses those kept whole, so both functions rest on the
 * same split.
 */
#include "history/reference_log_test_util.h"

#include <optional>

#include "history/log_format.h"
#include "text/line_reader.h"

namespace tevra {

std::vector<LogWord> ReferenceLogWords(std::string_view log) {
  std::vector<LogWord> words;
  bool in_word = false;
  log = PastByteOrderMark(log);
  // Without an end mark find gives npos, and substr takes everything.
  for (char c : log.substr(0, log.find(kEndMark))) {
    if (static_cast<unsigned char>(c) <= 32) {
      in_word = false;
      continue;
    }
    // Runs before back() is used, so words is never empty there.
    if (!in_word) words.emplace_back();
    in_word = true;
    LogWord& word = words.back();
    if (word.text.size() < kMaxLineLength) {
      word.text += c;
    } else {
      word.cut = true;
    }
  }
  return words;
}

std::vector<MaximIndex> ReferenceLogEntries(std::string_view log) {
  std::vector<MaximIndex> entries;
  for (const LogWord& word : ReferenceLogWords(log)) {
    // A cut word is refused unparsed, as its kept beginning alone could read as another number.
    if (const std::optional<MaximIndex> index =
            word.cut ? std::nullopt : ParseLogEntry(word.text)) {
      entries.push_back(*index);
    }
  }
  return entries;
}

}  // namespace tevra
