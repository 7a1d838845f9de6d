#ifndef TEVRA_APP_WRITE_MAXIM_H_
#define TEVRA_APP_WRITE_MAXIM_H_

#include "maxims/frame.h"
#include "maxims/maxim_index.h"
#include "maxims/maxims_file.h"
#include "system/clock.h"
#include "text/text_sink.h"

namespace tevra {

/// Writes maxim k of the counted maxims file into output, framed by header
/// and footer, and shows it on the console: each of the maxim's lines goes
/// to the console, then to output, and a frame that is a template is
/// followed by an empty console line (an include file's by none). output
/// may be the console itself. Failed writes show in the sinks' states.
/// Returns what the frames' include files and the maxims file gave: a read
/// that failed is a failure, after which nothing more is written (output
/// does not hold all it should).
Causes WriteMaxim(MaximIndex k, MaximsFile* maxims, const Frame& header, const Frame& footer,
                  Clock clock, TextSink* output, TextSink* console);

}  // namespace tevra

#endif  // TEVRA_APP_WRITE_MAXIM_H_
