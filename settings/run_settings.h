#ifndef TEVRA_SETTINGS_RUN_SETTINGS_H_
#define TEVRA_SETTINGS_RUN_SETTINGS_H_

#include <string>

#include "maxims/frame.h"
#include "settings/settings.h"

namespace tevra {

/// Where the framed maxim goes.
enum class OutputKind {
  kNone,            // OutputFile starts with "0": nothing is written
  kStandardOutput,  // OutputFile is empty
  kFile,            // OutputFile names the file
};

/// What the settings of tevra.cfg mean for a run.
struct RunSettings {
  bool log_on = false;         // LogSwitch starts with "1"
  std::string usage_log_path;  // LogDirectory and "tevra.log", joined as they are
  std::string maxims_path;
  OutputKind output = OutputKind::kStandardOutput;
  std::string output_path;  // OutputFile, the name the messages show
  Frame header;
  Frame footer;
  Causes causes;  // traps: a file name that starts or ends with a space
};

/// Tells what each of settings means. Nothing is rejected: every text has a
/// meaning, and files that can't be used show when they are opened. A
/// setting that names a file the run uses and starts or ends with a space
/// (which the name then holds, unseen in the messages) is a cause.
RunSettings DecodeSettings(const Settings& settings);

}  // namespace tevra

#endif  // TEVRA_SETTINGS_RUN_SETTINGS_H_
