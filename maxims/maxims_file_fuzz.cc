// Counts and copies maxims from arbitrary bytes, in memory and through the
// files of a real output, and checks them against reading line by line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "maxims/fixed_clock.h"
#include "maxims/maxims_file.h"
#include "text/fuzz_support.h"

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  if (size < 4) return 0;
  std::int32_t k = 0;
  std::memcpy(&k, data, sizeof k);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  const std::string& dir = FuzzDirectory();
  PutFile(dir + "/maxims", text);
  Settings settings;
  settings.MaximsFile = dir + "/maxims";
  settings.OutputFile = dir + "/out";
  std::string console;
  TextSink sink{nullptr, &console};
  std::int32_t count = -1;
  FUZZ_CHECK(CountMaxims(settings, &sink, &count));
  FUZZ_CHECK(console.empty());
  FUZZ_CHECK(count == CountSeparatorLines(text));

  LineReader reader;
  OpenLineReaderOnText(text, &reader);
  SkipToMaxim(&reader, k);
  std::string shown, written;
  TextSink shown_sink{nullptr, &shown};
  TextSink written_sink{nullptr, &written};
  CopyMaxim(&reader, &shown_sink, &written_sink);
  FUZZ_CHECK(shown == written);
  CheckCopiedLines(shown);
  if (k > count) FUZZ_CHECK(shown.empty());

  FUZZ_CHECK(WriteMaxim(k, settings, FixedClock, &sink) == WriteStatus::kWritten);
  FUZZ_CHECK(console == "\r\n" + shown + "\r\n");
  std::string out;
  {
    LineReader file;
    if (OpenLineReader(settings.OutputFile, &file) == OpenStatus::kOpened) {
      for (std::string_view block = ReadBlock(&file); !block.empty(); block = ReadBlock(&file)) {
        out += block;
      }
    }
  }
  FUZZ_CHECK(out == shown);
  return 0;
}
