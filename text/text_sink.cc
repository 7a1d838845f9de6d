#include "text/text_sink.h"

#include <algorithm>

namespace tevra {

TextSink TextSink::OnFile(std::FILE* file) {
  TextSink sink;
  sink.file_ = file;
  return sink;
}

TextSink TextSink::InMemory(std::string* memory) {
  TextSink sink;
  sink.memory_ = memory;
  return sink;
}

void TextSink::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  const auto fits = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room_));
  room_ -= fits;
  std::size_t written = fits;
  if (file_ != nullptr) {
    written = fits == 0 ? 0 : std::fwrite(bytes.data(), 1, fits, file_);
  } else if (memory_ != nullptr) {
    memory_->append(bytes.substr(0, fits));
  }
  failed_ = written < bytes.size();
}

void TextSink::WriteLine(std::string_view line) {
  Write(line);
  Write(kLineEnd);
}

bool TextSink::Flush() {
  if (!failed_ && file_ != nullptr) failed_ = std::fflush(file_) != 0 || std::ferror(file_) != 0;
  return !failed_;
}

}  // namespace tevra
