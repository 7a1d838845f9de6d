#ifndef TEVRA_MAXIMS_MAXIMS_FILE_H_
#define TEVRA_MAXIMS_MAXIMS_FILE_H_

#include <cstdint>

#include "maxims/clock.h"
#include "settings/settings.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {

/// How a run's output ended.
enum class WriteStatus { kWritten, kCannotCreate, kWriteFailed };

/// Counts the separator lines (lines starting with "@") of the maxims file
/// into *count, saturating at the largest 32-bit value. When the file can't
/// be opened, writes the bell and "Attenzione!!! Il file delle massime ...
/// non esiste!" to console and returns false.
bool CountMaxims(const Settings& settings, TextSink* console, std::int32_t* count);

/// Reads past the first k separator lines of reader, or to its end.
void SkipToMaxim(LineReader* reader, std::int32_t k);

/// Copies the lines of reader up to the next separator line or its end, each
/// with CR LF, to console and out; the last line of the file is copied unless
/// it is empty.
void CopyMaxim(LineReader* reader, TextSink* console, TextSink* out);

/// Writes maxim k framed by header and footer into the output file (standard
/// output, which is console, when OutputFile is empty; nowhere when it starts
/// with "0") and its lines to console. Reports on console, with the bell, an
/// output file that can't be created (before writing anything) or whose
/// writing failed (checked when it is closed), and returns that status.
WriteStatus WriteMaxim(std::int32_t k, const Settings& settings, Clock clock, TextSink* console);

}  // namespace tevra

#endif  // TEVRA_MAXIMS_MAXIMS_FILE_H_
