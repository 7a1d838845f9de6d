#include "app/write_maxim.h"

#include <algorithm>
#include <utility>

#include "text/line_reader.h"

namespace tevra {
namespace {

Causes WriteFrameShown(const Frame& frame, Clock clock, TextSink* output, TextSink* console) {
  Causes causes = WriteFrame(frame, clock, output);
  if (frame.kind == Frame::Kind::kTemplate) console->Write(kLineEnd);
  return causes;
}

}  // namespace

Causes WriteMaxim(MaximIndex k, MaximsFile* maxims, const Frame& header, const Frame& footer,
                  Clock clock, TextSink* output, TextSink* console) {
  LineReader reader = maxims->ReadFromMaxim(k);
  // After a read that failed the output can't be whole: nothing more is
  // written.
  Causes causes = WriteFrameShown(header, clock, output, console);
  if (HasFailure(causes)) return causes;
  TextSink shown = TextSink::Tee(console, output);
  CopyMaxim(&reader, &shown);
  if (std::optional<Cause> failure = reader.ReadFailure(maxims->path())) {
    causes.push_back(*failure);
    return causes;
  }
  // A footer that names the header's include file has the same cause: it
  // is told once.
  for (Cause& cause : WriteFrameShown(footer, clock, output, console)) {
    const bool told = std::any_of(causes.begin(), causes.end(), [&](const Cause& earlier) {
      return earlier.file == cause.file && earlier.what == cause.what;
    });
    if (!told) causes.push_back(std::move(cause));
  }
  return causes;
}

}  // namespace tevra
