#include "maxims/frame.h"

#include "text/line_reader.h"

namespace tevra {
namespace {

// Writes the expansion of the macro letter, or returns false when the letter
// is none.
bool ExpandMacro(char letter, const LocalTime& time, TextSink* out) {
  switch (letter) {
    case 'A': Write(out, std::to_string(time.year)); return true;
    case 'M': Write(out, std::to_string(time.month)); return true;
    case 'G': Write(out, std::to_string(time.day)); return true;
    case 'O': Write(out, std::to_string(time.hour)); return true;
    case 'm': Write(out, std::to_string(time.minute)); return true;
    case 'V': Write(out, kTemplateVersion); return true;
    case 'W': Write(out, kLineEnd); return true;
    default: return false;
  }
}

}  // namespace

void WriteFrame(const std::string& setting, Clock clock, TextSink* out, TextSink* console) {
  if (!setting.empty() && setting[0] == '@') {
    CopyIncludeFile(setting.substr(1), out);
  } else {
    ExpandTemplate(setting, clock, out, console);
  }
}

void ExpandTemplate(const std::string& text, Clock clock, TextSink* out, TextSink* console) {
  const LocalTime time = clock();
  std::size_t plain = 0;  // start of the text not yet written
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '$') continue;
    Write(out, std::string_view(text).substr(plain, i - plain));
    if (ExpandMacro(text[i + 1], time, out)) {
      ++i;
      plain = i + 1;
    } else {
      plain = i;  // the "$" stays, and the next character is looked at anew
    }
  }
  if (plain < text.size()) Write(out, std::string_view(text).substr(plain));
  Write(console, kLineEnd);
}

void CopyIncludeFile(const std::string& name, TextSink* out) {
  // An include file may be the output file itself: flushing first lets it be
  // copied as it stands, and reading only what it held when opened keeps the
  // copy from feeding on itself.
  if (out->file != nullptr) std::fflush(out->file);
  LineReader reader;
  if (OpenLineReaderAsIs(name, &reader) != OpenStatus::kOpened) return;
  for (std::string_view bytes = ReadBlock(&reader); !bytes.empty(); bytes = ReadBlock(&reader)) {
    Write(out, bytes);
  }
}

}  // namespace tevra
