#ifndef TEVRA_MAXIMS_FRAME_H_
#define TEVRA_MAXIMS_FRAME_H_

#include <string>

#include "maxims/clock.h"
#include "text/text_sink.h"

namespace tevra {

/// What the $V macro writes.
constexpr const char* kTemplateVersion = "Tevra v. 2.9";

/// Writes the header or footer that setting describes into out: the include
/// file named after a leading "@", otherwise the expanded template.
void WriteFrame(const std::string& setting, Clock clock, TextSink* out, TextSink* console);

/// Expands the macros of text ($A year, $M month, $G day, $O hour, $m minute,
/// $V version, $W line end) into out, from one reading of clock, then writes
/// an empty line to console (never to out). Any other text is copied as it is.
void ExpandTemplate(const std::string& text, Clock clock, TextSink* out, TextSink* console);

/// Copies the include file at name into out up to its end (its data's end or
/// its first character 26, which is not copied), as large as it was when
/// opened. A file that can't be opened copies nothing. Writes nothing to the
/// console.
void CopyIncludeFile(const std::string& name, TextSink* out);

}  // namespace tevra

#endif  // TEVRA_MAXIMS_FRAME_H_
