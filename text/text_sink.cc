#include "text/text_sink.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "text/encoding.h"
#include "text/line_reader.h"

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

TextSink TextSink::ShowingCodePage437AsUtf8(TextSink* target) {
  TextSink sink;
  sink.target_ = target;
  sink.shown_ = Shown::kCodePage437AsUtf8;
  return sink;
}

TextSink TextSink::ShowingUtf8Wide(TextSink* target, WideWrite write_wide) {
  TextSink sink;
  sink.target_ = target;
  sink.shown_ = Shown::kUtf8Wide;
  sink.write_wide_ = write_wide;
  return sink;
}

namespace {

// A long line's cut can end it inside a character: the rest of the line is
// still UTF-8, and is shown without what is left of that character, which
// a terminal would show as a broken one.
std::string_view WithoutCutCharacter(std::string_view line) {
  if (line.size() != kMaxLineLength || !IsUtf8CutShort(line)) return line;
  while ((static_cast<unsigned char>(line.back()) & 0xC0u) == 0x80u) line.remove_suffix(1);
  line.remove_suffix(1);
  return line;
}

}  // namespace

void TextSink::WriteShownLine(std::string_view line) {
  const std::string_view utf8 = WithoutCutCharacter(line);
  const bool is_utf8 = IsUtf8(utf8);
  if (shown_ == Shown::kCodePage437AsUtf8) {
    target_->WriteLine(is_utf8 ? utf8 : Utf8FromCodePage437(line));
    return;
  }
  if (!is_utf8) {
    target_->WriteLine(line);
    return;
  }
  const bool beyond_ascii = std::any_of(
      utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // The console shows the program's bytes in its own code page; only UTF-8
  // needs the wide call, and the bytes before it must be shown first.
  if (beyond_ascii && target_->Flush() && WriteWide(utf8)) {
    target_->Write(kLineEnd);
    return;
  }
  target_->WriteLine(utf8);
}

bool TextSink::WriteWide(std::string_view line) {
  const std::u16string wide = Utf16FromUtf8(line);
  std::u16string_view rest = wide;
  while (!rest.empty()) {
    const std::size_t taken = std::min(write_wide_(rest), rest.size());
    if (taken == 0) return false;
    rest.remove_prefix(taken);
  }
  return true;
}

void TextSink::Write(std::string_view bytes) {
  if (target_ != nullptr) {
    target_->Write(bytes);
    return;
  }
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
    if (written < fits) error_ = LastSystemError();
  } else if (memory_ != nullptr) {
    // Memory that can't take more (a huge include held for a file written
    // in place) fails the sink as a full disk does, rather than the run.
    try {
      memory_->append(bytes.substr(0, fits));
    } catch (const std::bad_alloc&) {
      written = 0;
    } catch (const std::length_error&) {
      written = 0;
    }
  }
  failed_ = written < bytes.size();
}

void TextSink::WriteLine(std::string_view line) {
  // A tee passes whole lines on, so that one sink twice gets each line
  // twice, not its text twice and then two line ends.
  if (target_ != nullptr) {
    WriteShownLine(line);
    return;
  }
  if (first_ != nullptr) {
    first_->WriteLine(line);
    second_->WriteLine(line);
    return;
  }
  Write(line);
  Write(kLineEnd);
}

bool TextSink::Flush() {
  if (target_ != nullptr) return target_->Flush();
  if (first_ != nullptr) {
    const bool first = first_->Flush();
    return second_->Flush() && first;
  }
  if (!failed_ && file_ != nullptr) {
    failed_ = std::fflush(file_) != 0;
    if (failed_) error_ = LastSystemError();
    failed_ = failed_ || std::ferror(file_) != 0;
  }
  return !failed_;
}

std::optional<SystemError> TextSink::error() const {
  if (target_ != nullptr) return target_->error();
  if (first_ != nullptr) return first_->error() ? first_->error() : second_->error();
  return failed_ ? error_ : std::nullopt;
}

bool TextSink::failed() const {
  if (target_ != nullptr) return target_->failed();
  if (first_ != nullptr) return first_->failed() || second_->failed();
  return failed_;
}

}  // namespace tevra
