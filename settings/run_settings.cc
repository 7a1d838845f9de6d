/*
 * Turns the raw texts of the configuration into what a run acts on. Switches are judged by their
 * first character alone, while names are kept as they stand. The checks for stray spaces come
 * after the decoding, as they need its result to tell which names the run uses.
 */
#include "settings/run_settings.h"

namespace tevra {
namespace {

bool StartsWith(const std::string& text, char c) { return !text.empty() && text[0] == c; }

Frame DecodeFrame(const std::string& setting) {
  if (StartsWith(setting, '@')) return {Frame::Kind::kIncludeFile, setting.substr(1)};
  return {Frame::Kind::kTemplate, setting};
}

// Adds a cause when setting number, which gives the file name, starts or
// ends with a space.
void NoteSpaces(const std::string& setting, int number, const std::string& name, Causes* causes) {
  if (setting.empty()) return;
  // At most one cause for a setting: " m " is told only as one that starts with a space.
  const char* end = setting.front() == ' ' ? "starts" : setting.back() == ' ' ? "ends" : nullptr;
  if (end == nullptr) return;
  causes->push_back({name, "setting " + std::to_string(number) + " of tevra.cfg " + end +
                               " with a space, which is part of the name"});
}

}  // namespace

RunSettings DecodeSettings(const Settings& settings) {
  RunSettings run;
  run.log_on = StartsWith(settings.LogSwitch, '1');
  run.usage_log_path = settings.LogDirectory + "tevra.log";
  run.maxims_path = settings.MaximsFile;
  // Emptiness is tested first, then a leading 0, so "0ignored" writes nothing but " 0" names a
  // file.
  run.output = settings.OutputFile.empty()            ? OutputKind::kStandardOutput
               : StartsWith(settings.OutputFile, '0') ? OutputKind::kNone
                                                      : OutputKind::kFile;
  run.output_path = settings.OutputFile;
  run.header = DecodeFrame(settings.Header);
  run.footer = DecodeFrame(settings.Footer);
  if (run.log_on) NoteSpaces(settings.LogDirectory, 1, run.usage_log_path, &run.causes);
  NoteSpaces(settings.MaximsFile, 2, run.maxims_path, &run.causes);
  if (run.output == OutputKind::kFile)
    NoteSpaces(settings.OutputFile, 3, run.output_path, &run.causes);
  const Frame* frames[] = {&run.header, &run.footer};
  for (int i = 0; i < 2; ++i) {
    if (frames[i]->kind != Frame::Kind::kIncludeFile) continue;
    // The text no longer has its @, so "@ h" is checked as " h"; header and footer are settings 5
    // and 6.
    NoteSpaces(frames[i]->text, 5 + i, frames[i]->text, &run.causes);
  }
  return run;
}

}  // namespace tevra
