// Reads arbitrary bytes every way the text reader offers and checks what
// must always hold: lines are short and clean, skipping by scan agrees with
// reading line by line, and nothing past the first character 26 is seen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/fuzz_support.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

void CheckLines(std::string_view text, std::string_view usable) {
  LineReader reader(text);
  std::string line;
  std::size_t lines = 0;
  do {
    reader.ReadLine(&line);
    FUZZ_CHECK(line.size() <= kMaxLineLength);
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    FUZZ_CHECK(line.find(kEndMark) == std::string::npos);
    FUZZ_CHECK(++lines <= usable.size() + 1);
  } while (!reader.AtEnd());
}

void CheckSkips(std::string_view text) {
  LineReader scan(text);
  LineReader lines(text);
  std::string a, b;
  for (;;) {
    const bool found = scan.SkipPastLinesStartingWith('@', 1) == 1;
    bool found_by_lines = false;
    while (!lines.AtEnd()) {
      lines.ReadLine(&b);
      if (IsSeparator(b)) {
        found_by_lines = true;
        break;
      }
    }
    FUZZ_CHECK(found == found_by_lines);
    scan.ReadLine(&a);
    lines.ReadLine(&b);
    FUZZ_CHECK(a == b);
    FUZZ_CHECK(scan.AtEnd() == lines.AtEnd());
    if (!found && scan.AtEnd()) return;
  }
}

void CheckBlocks(std::string_view text, std::string_view usable) {
  LineReader block_reader(text);
  std::string blocks;
  for (std::string_view block = block_reader.ReadBlock(); !block.empty();
       block = block_reader.ReadBlock()) {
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
  tevra::CheckBlocks(text, usable);
  return 0;
}
