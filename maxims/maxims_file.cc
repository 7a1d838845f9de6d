#include "maxims/maxims_file.h"

#include <limits>

#include "system/file.h"

namespace tevra {
namespace {

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '@'; }

}  // namespace

std::optional<std::int32_t> CountMaxims(const std::string& path) {
  File file;
  if (OpenForReading(path, &file) != OpenStatus::kOpened) return std::nullopt;
  LineReader reader(file.get());
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(reader.SkipPastLinesStartingWith('@', kMost));
}

void SkipToMaxim(LineReader* reader, MaximIndex k) { reader->SkipPastLinesStartingWith('@', k); }

void CopyMaxim(LineReader* reader, TextSink* console, TextSink* out) {
  std::string line;
  while (!reader->AtEnd()) {
    reader->ReadLine(&line);
    if (IsSeparator(line)) return;
    if (reader->AtEnd() && line.empty()) return;
    console->WriteLine(line);
    out->WriteLine(line);
  }
}

void WriteMaxim(MaximIndex k, const std::string& path, const Frame& header, const Frame& footer,
                Clock clock, TextSink* out, TextSink* console) {
  File file;
  OpenForReading(path, &file);
  LineReader reader(file.get());
  SkipToMaxim(&reader, k);
  WriteFrame(header, clock, out, console);
  CopyMaxim(&reader, console, out);
  WriteFrame(footer, clock, out, console);
}

}  // namespace tevra
