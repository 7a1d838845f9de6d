/*
 * Writes header, maxim and footer to output in turn, teeing only the maxim's lines to the console.
 */
#include "app/write_maxim.h"

#include "text/line_reader.h"

namespace tevra {
namespace {

void WriteFrameShown(const Frame& frame, Clock clock, TextSink* output, TextSink* console) {
  WriteFrame(frame, clock, output);
  // The frame's text itself goes only to output, so a separate console gets just this line end for
  // it.
  if (frame.kind == Frame::Kind::kTemplate) console->Write(kLineEnd);
}

}  // namespace

void WriteMaxim(MaximIndex k, MaximsFile* maxims, const Frame& header, const Frame& footer,
                Clock clock, TextSink* output, TextSink* console) {
  LineReader reader = maxims->ReadFromMaxim(k);
  WriteFrameShown(header, clock, output, console);
  TextSink shown = TextSink::Tee(console, output);
  CopyMaxim(&reader, &shown);
  WriteFrameShown(footer, clock, output, console);
}

}  // namespace tevra
