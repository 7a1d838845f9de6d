#ifndef TEVRA_TEXT_TEXT_SINK_H_
#define TEVRA_TEXT_TEXT_SINK_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace tevra {

/// The line end of every line written: CR LF.
constexpr std::string_view kLineEnd = "\r\n";

/// Where written text goes: an open file, a string in memory, or (with
/// neither set) nowhere, discarding it.
struct TextSink {
  std::FILE* file = nullptr;
  std::string* memory = nullptr;
};

/// Writes bytes to sink unchanged. A failing file write shows in the file's
/// error flag, which its owner checks when closing it.
void Write(TextSink* sink, std::string_view bytes);

/// Writes line to sink followed by CR LF.
void WriteLine(TextSink* sink, std::string_view line);

}  // namespace tevra

#endif  // TEVRA_TEXT_TEXT_SINK_H_
