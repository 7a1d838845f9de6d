#include "app/run.h"

#include "app/messages.h"
#include "app/run_state.h"
#include "history/selection.h"
#include "history/usage_log.h"
#include "maxims/maxims_file.h"
#include "maxims/output_file.h"
#include "settings/run_settings.h"
#include "settings/settings.h"
#include "system/file_identity.h"

namespace tevra {
namespace {

RunSettings LoadSettings(const std::filesystem::path& config_path, TextSink* console) {
  Settings settings;
  if (!ReadSettings(config_path, &settings)) console->WriteLine(kShortConfiguration);
  return DecodeSettings(settings);
}

// The identities of the files that exist among those of paths.
std::vector<FileIdentity> Identities(std::initializer_list<std::optional<FileIdentity>> files) {
  std::vector<FileIdentity> known;
  for (const std::optional<FileIdentity>& file : files) {
    if (file) known.push_back(*file);
  }
  return known;
}

// Opens the run's output as the settings say; false when the output file
// can't be created, or would replace one of the files in keep_apart.
bool OpenOutput(const RunSettings& settings, const std::vector<FileIdentity>& keep_apart,
                TextSink* console, OutputFile* output) {
  switch (settings.output) {
    case OutputKind::kNone: return true;
    case OutputKind::kStandardOutput: output->UseStandardOutput(console); return true;
    case OutputKind::kFile: return output->Create(settings.output_path, keep_apart);
  }
  return false;
}

}  // namespace

int Run(const RunEnvironment& environment) {
  TextSink* console = environment.console;
  RunState state;
  console->WriteLine(kBanner);

  const RunSettings settings = LoadSettings(environment.config_path, console);
  // A mistyped setting must not make one of the run's files take another's
  // role: the log is never the configuration or the maxims, the output file
  // none of the three.
  const std::vector<FileIdentity> inputs =
      Identities({IdentityOf(environment.config_path), IdentityOf(settings.maxims_path)});
  UsageLog log;
  if (settings.log_on) {
    LoadUsageLog(settings.usage_log_path, inputs, &log, &state.UsedIndices, &state.UsedCount);
  }

  const std::optional<std::int32_t> count = CountMaxims(settings.maxims_path);
  if (!count) {
    console->WriteLine(MaximsMissingMessage(settings.maxims_path));
    return 1;
  }
  state.MaximCount = *count;
  console->WriteLine(CountMessage(state.MaximCount));
  if (settings.log_on) console->WriteLine(UsedCountsMessage(state.UsedCount, state.MaximCount));

  state.ChosenIndex =
      PickMaxim(state.MaximCount, state.UsedIndices, &state.AllUsed, environment.seed);
  if (state.AllUsed) console->WriteLine(kAllUsedMessage);

  std::vector<FileIdentity> keep_apart = inputs;
  if (const std::optional<FileIdentity> log_file = log.identity()) keep_apart.push_back(*log_file);
  OutputFile output;
  if (!OpenOutput(settings, keep_apart, console, &output)) {
    console->WriteLine(CannotCreateMessage(settings.output_path));
    return 1;
  }
  WriteMaxim(state.ChosenIndex, settings.maxims_path, settings.header, settings.footer,
             environment.clock, output.sink(), console);
  if (!output.Close()) {
    console->WriteLine(WriteFailedMessage(settings.output_path));
    return 1;
  }
  if (settings.log_on) AppendUsageLog(state.ChosenIndex, &log, state.AllUsed);
  state.UsedIndices.Release();
  return 0;
}

}  // namespace tevra
