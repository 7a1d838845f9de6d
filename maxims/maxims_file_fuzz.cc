// Counts and copies maxims from arbitrary bytes, in memory and through the
// files of a real output, and checks them against reading line by line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "maxims/maxims_file.h"
#include "maxims/separator_lines_test_util.h"
#include "testing/files.h"
#include "testing/fuzz_support.h"

namespace tevra {
namespace {

void CheckCopiedLines(const std::string& lines) {
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(end - start <= kMaxLineLength);
    FUZZ_CHECK(lines[start] != '@' || end == start);
    start = end + 2;
  }
}

}  // namespace
}  // namespace tevra

// The input: the chosen index (4 bytes), the reader's block size and the
// bound of its marks (a byte each, made small so that every edge is met),
// then the maxims file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  if (size < 6) return 0;
  std::int32_t k = 0;
  std::memcpy(&k, data, sizeof k);
  const std::size_t block = 1 + data[4] % 64;
  const std::size_t most_marks = 2 + data[5] % 8;
  const std::string_view text(reinterpret_cast<const char*>(data) + 6, size - 6);

  const std::string& dir = FuzzDirectory();
  WriteFileBytes(dir + "/maxims", text);
  MaximsFile maxims(block, most_marks);
  FUZZ_CHECK(maxims.Open(dir + "/maxims") == OpenStatus::kOpened);
  const std::int32_t count = maxims.CountMaxims().MaximCount;
  const std::string_view plain = PastByteOrderMark(text);
  FUZZ_CHECK(count == CountSeparatorLines(plain));

  LineReader reader(plain);
  reader.SkipPastLinesStartingWith('@', k);
  std::string shown;
  TextSink shown_sink = TextSink::InMemory(&shown);
  CopyMaxim(&reader, &shown_sink);
  CheckCopiedLines(shown);
  if (k > count) FUZZ_CHECK(shown.empty());

  // Read on from the count's marks, the maxim is the one read from the start.
  std::string copied;
  TextSink copied_sink = TextSink::InMemory(&copied);
  LineReader from_mark = maxims.ReadFromMaxim(k);
  CopyMaxim(&from_mark, &copied_sink);
  FUZZ_CHECK(copied == shown);
  return 0;
}
