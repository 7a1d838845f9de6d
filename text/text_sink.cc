#include "text/text_sink.h"

namespace tevra {

void Write(TextSink* sink, std::string_view bytes) {
  if (bytes.empty()) return;
  if (sink->file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), sink->file);
  } else if (sink->memory != nullptr) {
    sink->memory->append(bytes);
  }
}

void WriteLine(TextSink* sink, std::string_view line) {
  Write(sink, line);
  Write(sink, kLineEnd);
}

}  // namespace tevra
