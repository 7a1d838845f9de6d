/*
 * Sends text to a stream, a string, two other sinks or nowhere, depending on which pointers the
 * factory set. A tee only forwards, so its own room_ and failed_ play no part; the other kinds
 * pass through Write, which alone spends room_.
 */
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

TextSink TextSink::Tee(TextSink* first, TextSink* second) {
  TextSink sink;
  sink.first_ = first;
  sink.second_ = second;
  return sink;
}

void TextSink::Write(std::string_view bytes) {
  if (first_ != nullptr) {
    first_->Write(bytes);
    second_->Write(bytes);
    return;
  }
  if (failed_ || bytes.empty()) return;
  const auto fits = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room_));
  room_ -= fits;
  std::size_t written = fits;
  if (file_ != nullptr) {
    written = fits == 0 ? 0 : std::fwrite(bytes.data(), 1, fits, file_);
  } else if (memory_ != nullptr) {
    memory_->append(bytes.substr(0, fits));
  }
  // A short write of any kind fails the sink: with room for 2, "defg" leaves "de" written, and 2 <
  // 4.
  failed_ = written < bytes.size();
}

void TextSink::WriteLine(std::string_view line) {
  // A tee passes whole lines on, so that one sink twice gets each line
  // twice, not its text twice and then two line ends.
  if (first_ != nullptr) {
    first_->WriteLine(line);
    second_->WriteLine(line);
    return;
  }
  Write(line);
  Write(kLineEnd);
}

bool TextSink::Flush() {
  if (first_ != nullptr) {
    const bool first = first_->Flush();
    // The second sink is flushed before first is tested, so a failure in one never skips the
    // other.
    return second_->Flush() && first;
  }
  if (!failed_ && file_ != nullptr) failed_ = std::fflush(file_) != 0 || std::ferror(file_) != 0;
  return !failed_;
}

bool TextSink::failed() const {
  if (first_ != nullptr) return first_->failed() || second_->failed();
  return failed_;
}

}  // namespace tevra
