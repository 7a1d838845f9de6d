// Reads arbitrary bytes every way the text reader offers and checks what
// must always hold: lines are short and clean, skipping by scan agrees with
// reading line by line, and nothing past the first character 26 is seen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fuzz_support.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

void CheckLines(std::string_view text, std::string_view usable) {
  LineReader reader;
  OpenLineReaderOnText(text, &reader);
  std::string line;
  std::size_t lines = 0;
  do {
    ReadLine(&reader, &line);
    FUZZ_CHECK(line.size() <= kMaxLineLength);
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    FUZZ_CHECK(line.find(kEndMark) == std::string::npos);
    FUZZ_CHECK(++lines <= usable.size() + 1);
  } while (!AtEnd(&reader));
}

void CheckSkips(std::string_view text) {
  LineReader scan, lines;
  OpenLineReaderOnText(text, &scan);
  OpenLineReaderOnText(text, &lines);
  std::string a, b;
  for (;;) {
    const bool found = SkipPastLinesStartingWith(&scan, '@', 1) == 1;
    bool found_by_lines = false;
    while (!AtEnd(&lines)) {
      ReadLine(&lines, &b);
      if (IsSeparator(b)) {
        found_by_lines = true;
        break;
      }
    }
    FUZZ_CHECK(found == found_by_lines);
    ReadLine(&scan, &a);
    ReadLine(&lines, &b);
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(AtEnd(&scan) == AtEnd(&lines));
    if (!found && AtEnd(&scan)) return;
  }
}

void CheckWordsAndBlocks(std::string_view text, std::string_view usable) {
  LineReader reader;
  OpenLineReaderOnText(text, &reader);
  std::string scratch, joined, expected;
  bool cut = false, any_cut = false;
  for (std::string_view word = ReadWord(&reader, &scratch, &cut); !word.empty();
       word = ReadWord(&reader, &scratch, &cut)) {
    FUZZ_CHECK(word.size() <= kMaxLineLength);
    for (char c : word) FUZZ_CHECK(static_cast<unsigned char>(c) > 32);
    joined += word;
    any_cut = any_cut || cut;
  }
  for (char c : usable) {
    if (static_cast<unsigned char>(c) > 32) expected += c;
  }
  FUZZ_CHECK(any_cut ? joined.size() < expected.size() : joined == expected);

  OpenLineReaderOnText(text, &reader);
  std::string blocks;
  for (std::string_view block = ReadBlock(&reader); !block.empty(); block = ReadBlock(&reader)) {
    blocks += block;
  }
  FUZZ_CHECK(blocks == usable);
}

}  // namespace
}  // namespace tevra

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view usable = text.substr(0, text.find(tevra::kEndMark));
  tevra::CheckLines(text, usable);
  tevra::CheckSkips(text);
  tevra::CheckWordsAndBlocks(text, usable);
  return 0;
}
