#ifndef TEVRA_APP_RUN_H_
#define TEVRA_APP_RUN_H_

#include <cstdint>
#include <optional>

#include "app/messages.h"
#include "system/clock.h"
#include "system/file_identity.h"
#include "system/native_path.h"
#include "text/text_sink.h"

namespace tevra {

/// What a run takes from outside: where its configuration is, the running
/// program's own file (which no setting may make it write), its clock, the
/// seed of its draw, its console (also standard output for an empty
/// OutputFile) and how the console shows the messages' "°".
struct RunEnvironment {
  NativePath config_path;
  std::optional<FileIdentity> executable;
  Clock clock = nullptr;
  std::uint64_t seed = 0;
  TextSink* console = nullptr;
  ConsoleCharset console_charset = ConsoleCharset::kCodePage437;
};

/// Runs the program once: banner, settings, usage log, count, pick, output,
/// log update. Returns the exit status: 1 after a fatal warning or a failed
/// log update, else 0.
int Run(const RunEnvironment& environment);

}  // namespace tevra

#endif  // TEVRA_APP_RUN_H_
