#ifndef TEVRA_APP_RUN_H_
#define TEVRA_APP_RUN_H_

#include <cstdint>
#include <optional>
#include <string>

#include "app/messages.h"
#include "system/cause.h"
#include "system/clock.h"
#include "system/file_identity.h"
#include "system/native_path.h"
#include "text/text_sink.h"

namespace tevra {

/// What a run takes from outside: where its configuration is, the running
/// program's own file (which no setting may make it write), its clock, the
/// seed of its draw, its console (also standard output for an empty
/// OutputFile), how the console shows the messages' "°", where the lines
/// that say why go (standard error; nowhere when null), what was found
/// before the run (where its configuration is), and where the maxim's lines
/// are shown: the console as the terminal shows them (null: the console),
/// which is then also standard output for an empty OutputFile.
struct RunEnvironment {
  NativePath config_path;
  std::string config_name;  // config_path as the user knows it
  std::optional<FileIdentity> executable;
  Clock clock = nullptr;
  std::uint64_t seed = 0;
  TextSink* console = nullptr;
  ConsoleCharset console_charset = ConsoleCharset::kCodePage437;
  TextSink* errors = nullptr;
  Causes causes;
  TextSink* maxim_console = nullptr;
};

/// Runs the program once: banner, settings, usage log, count, pick, output,
/// log update, writing a line to errors for each cause found (CauseLine).
/// Returns the exit status: 1 after a fatal warning or a failed log update,
/// else 0.
int Run(const RunEnvironment& environment);

}  // namespace tevra

#endif  // TEVRA_APP_RUN_H_
