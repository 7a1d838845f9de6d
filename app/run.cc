#include "app/run.h"

#include "app/messages.h"
#include "app/write_maxim.h"
#include "history/selection.h"
#include "history/usage_log.h"
#include "maxims/maxims_file.h"
#include "maxims/output_file.h"
#include "settings/run_settings.h"
#include "settings/settings.h"
#include "system/file_identity.h"

namespace tevra {
namespace {

// Adds file to *files when it is known.
void AddIfKnown(const std::optional<FileIdentity>& file, std::vector<FileIdentity>* files) {
  if (file) files->push_back(*file);
}

// Makes the run's output what the settings say; false when the output file
// can't be created, or would replace one of the files in keep_apart.
bool CreateOutput(const RunSettings& settings, const std::vector<FileIdentity>& keep_apart,
                  TextSink* console, OutputFile* output) {
  switch (settings.output) {
    case OutputKind::kNone: return true;
    case OutputKind::kStandardOutput: output->UseStandardOutput(console); return true;
    case OutputKind::kFile: return output->Create(settings.output_path, keep_apart, console);
  }
  return false;
}

// Writes a line for each of causes to errors, when there is such a sink.
void Report(const Causes& causes, TextSink* errors) {
  if (errors == nullptr) return;
  for (const Cause& cause : causes) errors->WriteLine(CauseLine(cause));
}

}  // namespace

int Run(const RunEnvironment& environment) {
  TextSink* console = environment.console;
  TextSink* errors = environment.errors;
  console->WriteLine(kBanner);
  Report(environment.causes, errors);

  const Configuration configuration =
      ReadSettings(environment.config_path, environment.config_name);
  if (!configuration.complete) console->WriteLine(kShortConfiguration);
  const RunSettings settings = DecodeSettings(configuration.settings);
  Report(configuration.causes, errors);
  Report(settings.causes, errors);
  // The maxims file is opened first, for its identity: a mistyped setting
  // must not make one of the run's files take another's role, so the log is
  // never the configuration or the maxims, the output file none of the three.
  MaximsFile maxims;
  const OpenStatus maxims_status = maxims.Open(settings.maxims_path);
  std::vector<FileIdentity> inputs;
  AddIfKnown(configuration.identity, &inputs);
  if (maxims_status == OpenStatus::kOpened) inputs.push_back(maxims.facts().identity);
  AddIfKnown(environment.executable, &inputs);
  // The output is opened before the log is locked: a FIFO that waits for
  // its reader must not hold up the other runs.
  OutputFile output;
  if (maxims_status == OpenStatus::kOpened && settings.output == OutputKind::kFile) {
    output.Open(settings.output_path);
  }
  UsageLog log;
  UsageHistory history;
  if (settings.log_on) {
    history = log.LoadUsageLog(settings.usage_log_path, inputs);
    Report(history.causes, errors);
    // Without the log's entries the run can't tell which maxims were shown.
    if (history.load == LogLoad::kReadFailed) {
      console->WriteLine(WriteFailedMessage(settings.usage_log_path));
      return 1;
    }
  }
  const UsedIndexList& UsedIndices = history.UsedIndices;
  const std::int32_t UsedCount = history.UsedCount;

  if (maxims_status != OpenStatus::kOpened) {
    console->WriteLine(MaximsMissingMessage(settings.maxims_path));
    // A tevra.cfg that could not be read names no maxims file: that was
    // said.
    if (!HasFailure(configuration.causes) || !settings.maxims_path.empty()) {
      Report({OpenFailure(settings.maxims_path, maxims_status, maxims.facts())}, errors);
    }
    return 1;
  }
  const MaximsCount counted = maxims.CountMaxims();
  Report(counted.causes, errors);
  if (HasFailure(counted.causes)) {
    console->WriteLine(MaximsMissingMessage(settings.maxims_path));
    return 1;
  }
  const std::int32_t MaximCount = counted.MaximCount;
  const ConsoleCharset charset = environment.console_charset;
  console->WriteLine(CountMessage(MaximCount, charset));
  if (settings.log_on) console->WriteLine(UsedCountsMessage(UsedCount, MaximCount, charset));

  const auto [ChosenIndex, AllUsed] = PickMaxim(MaximCount, UsedIndices, environment.seed);
  if (AllUsed) console->WriteLine(kAllUsedMessage);

  std::vector<FileIdentity> keep_apart = inputs;
  AddIfKnown(log.identity(), &keep_apart);
  if (!CreateOutput(settings, keep_apart, console, &output)) {
    console->WriteLine(CannotCreateMessage(settings.output_path));
    Report({{settings.output_path, "can't be made or written", true}}, errors);
    return 1;
  }
  const Causes written = WriteMaxim(ChosenIndex, &maxims, settings.header, settings.footer,
                                    environment.clock, output.sink(), console);
  Report(written, errors);
  // A signature that lacks what could not be read is never put in place of
  // the old one: the output is dropped unclosed.
  if (HasFailure(written)) {
    console->WriteLine(WriteFailedMessage(settings.output_path));
    return 1;
  }
  if (!output.Close()) {
    console->WriteLine(WriteFailedMessage(settings.output_path));
    Report({{settings.output_path, "could not be written whole: the old one is kept", true}},
           errors);
    return 1;
  }
  if (settings.log_on && history.load == LogLoad::kUnusable) {
    console->WriteLine(WriteFailedMessage(settings.usage_log_path));
    return 1;
  }
  if (settings.log_on) {
    const LogUpdate update = log.AppendUsageLog(ChosenIndex, AllUsed);
    if (!update.written) {
      console->WriteLine(WriteFailedMessage(settings.usage_log_path));
      Report(update.causes, errors);
      return 1;
    }
  }
  return 0;
}

}  // namespace tevra
