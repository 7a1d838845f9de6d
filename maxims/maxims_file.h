#ifndef TEVRA_MAXIMS_MAXIMS_FILE_H_
#define TEVRA_MAXIMS_MAXIMS_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "maxims/frame.h"
#include "maxims/maxim_index.h"
#include "system/clock.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {

/// Counts the separator lines (lines starting with "@") of the maxims file
/// at path, saturating at the largest 32-bit value; nothing when the file
/// can't be opened.
std::optional<std::int32_t> CountMaxims(const std::string& path);

/// Reads past the first k separator lines of reader, or to its end.
void SkipToMaxim(LineReader* reader, MaximIndex k);

/// Copies the lines of reader up to the next separator line or its end, each
/// with CR LF, to console and out; the last line of the file is copied unless
/// it is empty.
void CopyMaxim(LineReader* reader, TextSink* console, TextSink* out);

/// Writes maxim k of the maxims file at path, framed by header and footer,
/// into out and its lines to console. A maxims file that can't be opened
/// (any more) gives no maxim lines. Failed writes show in out's state.
void WriteMaxim(MaximIndex k, const std::string& path, const Frame& header, const Frame& footer,
                Clock clock, TextSink* out, TextSink* console);

}  // namespace tevra

#endif  // TEVRA_MAXIMS_MAXIMS_FILE_H_
