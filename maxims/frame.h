#ifndef TEVRA_MAXIMS_FRAME_H_
#define TEVRA_MAXIMS_FRAME_H_

#include <string>

#include "system/cause.h"
#include "system/clock.h"
#include "text/text_sink.h"

namespace tevra {

/// What the $V macro writes. It says 2.9 where the banner says 2.8: the two
/// have always differed, and signatures made with $V keep their text.
constexpr const char* kTemplateVersion = "Tevra v. 2.9";

/// A header or footer: a template to expand, or an include file to copy.
struct Frame {
  enum class Kind { kTemplate, kIncludeFile };
  Kind kind = Kind::kTemplate;
  std::string text;  // the template, or the include file's name
};

/// Writes frame into out: the include file copied, or the template expanded.
/// Returns what CopyIncludeFile found; nothing for a template.
Causes WriteFrame(const Frame& frame, Clock clock, TextSink* out);

/// Expands the macros of text ($A year, $M month, $G day, $O hour, $m minute,
/// $V version, $W line end) into out, from one reading of clock (taken only
/// when a date or time macro needs it). Any other text is copied as it is.
void ExpandTemplate(const std::string& text, Clock clock, TextSink* out);

/// Copies the include file at name into out up to its end (its data's end or
/// its first character 26, which is not copied), past a byte-order mark at
/// its start, as large as it was when opened; out is flushed first, so that
/// an output file written in place is copied as it stands. Stops once a
/// write to out has failed. A file that can't be opened copies nothing and
/// is a cause the run goes on past; a read that fails is a failure (what
/// was copied is then not the whole file).
Causes CopyIncludeFile(const std::string& name, TextSink* out);

}  // namespace tevra

#endif  // TEVRA_MAXIMS_FRAME_H_
