#include "maxims/frame.h"

#include <cstring>
#include <optional>

#include "system/file.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// Writes the expansion of the macro letter, or returns false when the letter
// is none.
bool ExpandMacro(char letter, const LocalTime& time, TextSink* out) {
  switch (letter) {
    case 'A': out->Write(std::to_string(time.year)); return true;
    case 'M': out->Write(std::to_string(time.month)); return true;
    case 'G': out->Write(std::to_string(time.day)); return true;
    case 'O': out->Write(std::to_string(time.hour)); return true;
    case 'm': out->Write(std::to_string(time.minute)); return true;
    case 'V': out->Write(kTemplateVersion); return true;
    case 'W': out->Write(kLineEnd); return true;
    default: return false;
  }
}

}  // namespace

Causes WriteFrame(const Frame& frame, Clock clock, TextSink* out) {
  if (frame.kind == Frame::Kind::kIncludeFile) return CopyIncludeFile(frame.text, out);
  ExpandTemplate(frame.text, clock, out);
  return {};
}

void ExpandTemplate(const std::string& text, Clock clock, TextSink* out) {
  // The clock is read once for the whole template, and only when a macro
  // needs it: reading the local time loads the time zone.
  std::optional<LocalTime> time;
  std::size_t plain = 0;  // start of the text not yet written
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '$') continue;
    out->Write(std::string_view(text).substr(plain, i - plain));
    if (!time && std::strchr("AMGOm", text[i + 1]) != nullptr && text[i + 1] != '\0') {
      time = clock();
    }
    if (ExpandMacro(text[i + 1], time.value_or(LocalTime()), out)) {
      ++i;
      plain = i + 1;
    } else {
      plain = i;  // the "$" stays, and the next character is looked at anew
    }
  }
  if (plain < text.size()) out->Write(std::string_view(text).substr(plain));
}

Causes CopyIncludeFile(const std::string& name, TextSink* out) {
  // An include file may be the output file itself: flushing first lets it be
  // copied as it stands, and reading only what it held when opened keeps the
  // copy from feeding on itself.
  out->Flush();
  File file;
  FileFacts facts;
  const OpenStatus status = OpenForReading(name, &file, &facts);
  if (status != OpenStatus::kOpened) {
    Cause cause = OpenFailure(name, status, facts);
    cause.what += ", so the include copies nothing";
    cause.failure = false;
    return {cause};
  }
  LineReader reader(file.get(), facts.size);
  // The mark an editor may put first is no part of the text to copy.
  reader.SkipIfNext(kByteOrderMark);
  // After a failed write nothing more would be written, so a huge include
  // onto a full disk ends at once.
  for (std::string_view bytes = reader.ReadBlock(); !bytes.empty() && !out->failed();
       bytes = reader.ReadBlock()) {
    out->Write(bytes);
  }
  if (std::optional<Cause> failure = reader.ReadFailure(name)) return {*failure};
  return {};
}

}  // namespace tevra
