/*
 * Turns the setting texts into choices by their first character alone, with no trimming, so a
 * leading space changes the meaning.
 */
#include "settings/run_settings.h"

namespace tevra {
namespace {

bool StartsWith(const std::string& text, char c) { return !text.empty() && text[0] == c; }

Frame DecodeFrame(const std::string& setting) {
  // A lone "@" still selects an include file, with an empty name.
  if (StartsWith(setting, '@')) return {Frame::Kind::kIncludeFile, setting.substr(1)};
  return {Frame::Kind::kTemplate, setting};
}

}  // namespace

RunSettings DecodeSettings(const Settings& settings) {
  RunSettings run;
  run.log_on = StartsWith(settings.LogSwitch, '1');
  run.usage_log_path = settings.LogDirectory + "tevra.log";
  run.maxims_path = settings.MaximsFile;
  // Empty is tested before "0": "" goes to standard output, "0ignored" to nowhere, and " 0" to a
  // file of that name.
  run.output = settings.OutputFile.empty()            ? OutputKind::kStandardOutput
               : StartsWith(settings.OutputFile, '0') ? OutputKind::kNone
                                                      : OutputKind::kFile;
  run.output_path = settings.OutputFile;
  run.header = DecodeFrame(settings.Header);
  run.footer = DecodeFrame(settings.Footer);
  return run;
}

}  // namespace tevra
