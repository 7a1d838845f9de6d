#include "app/run.h"

#include "app/messages.h"
#include "app/write_maxim.h"
#include "history/selection.h"
#include "history/usage_log.h"
#include "maxims/maxims_file.h"
#include "output/output_file.h"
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

// Where the maxim's lines are shown: the console as the terminal shows them.
TextSink* MaximConsole(const RunEnvironment& environment) {
  return environment.maxim_console != nullptr ? environment.maxim_console : environment.console;
}

// Ends a run that failed: its warning on the console, its causes on
// standard error; returns the exit status.
int Fail(std::string_view warning, const Causes& causes, const RunEnvironment& environment) {
  environment.console->WriteLine(warning);
  Report(causes, environment.errors);
  return 1;
}

// Makes the output, writes maxim k into it with its frames and ends it;
// false, with the warning written, when any of that fails. After a read
// that failed, the output is dropped unclosed: a signature that lacks what
// could not be read never takes the old one's place.
bool WriteOutput(MaximIndex k, const RunSettings& settings,
                 const std::vector<FileIdentity>& keep_apart, MaximsFile* maxims,
                 OutputFile* output, const RunEnvironment& environment) {
  TextSink* console = MaximConsole(environment);
  if (!CreateOutput(settings, keep_apart, console, output)) {
    Fail(CannotCreateMessage(settings.output_path), output->causes(), environment);
    return false;
  }
  const Causes written = WriteMaxim(k, maxims, settings.header, settings.footer, environment.clock,
                                    output->sink(), console);
  Report(written, environment.errors);
  if (HasFailure(written)) {
    Fail(WriteFailedMessage(settings.output_path), {}, environment);
    return false;
  }
  // A name that took its new file but could not be flushed holds the
  // signature: the log gets its entry, and standard error says so.
  switch (output->Close()) {
    case OutputFile::Closed::kWritten: return true;
    case OutputFile::Closed::kNameNotFlushed:
      Report({{settings.output_path,
               "is written, but its folder could not be flushed: a power cut may bring the old one "
               "back",
               false}},
             environment.errors);
      return true;
    case OutputFile::Closed::kFailed: break;
  }
  Fail(WriteFailedMessage(settings.output_path),
       settings.output == OutputKind::kStandardOutput
           ? Causes{{settings.output_path,
                     "standard output, which an empty setting 3 names, could not be written", true}}
           : output->causes(),
       environment);
  return false;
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
    output.Open(settings.output_path, inputs);
  }
  UsageLog log;
  UsageHistory history;
  if (settings.log_on) {
    history = log.LoadUsageLog(settings.usage_log_path, inputs);
    Report(history.causes, errors);
    // Without the log's entries the run can't tell which maxims were shown.
    if (history.load == LogLoad::kReadFailed) {
      return Fail(WriteFailedMessage(settings.usage_log_path), {}, environment);
    }
  }
  const UsedIndexList& UsedIndices = history.UsedIndices;
  const std::int32_t UsedCount = history.UsedCount;

  if (maxims_status != OpenStatus::kOpened) {
    // A tevra.cfg that could not be read names no maxims file: that was said.
    const bool said = HasFailure(configuration.causes) && settings.maxims_path.empty();
    return Fail(
        MaximsMissingMessage(settings.maxims_path),
        said ? Causes() : Causes{OpenFailure(settings.maxims_path, maxims_status, maxims.facts())},
        environment);
  }
  const MaximsCount counted = maxims.CountMaxims();
  Report(counted.causes, errors);
  if (HasFailure(counted.causes)) {
    return Fail(MaximsMissingMessage(settings.maxims_path), {}, environment);
  }
  const std::int32_t MaximCount = counted.MaximCount;
  const ConsoleCharset charset = environment.console_charset;
  console->WriteLine(CountMessage(MaximCount, charset));
  if (settings.log_on) console->WriteLine(UsedCountsMessage(UsedCount, MaximCount, charset));

  const auto [ChosenIndex, AllUsed] = PickMaxim(MaximCount, UsedIndices, environment.seed);
  if (AllUsed) console->WriteLine(kAllUsedMessage);

  std::vector<FileIdentity> keep_apart = inputs;
  AddIfKnown(log.identity(), &keep_apart);
  if (!WriteOutput(ChosenIndex, settings, keep_apart, &maxims, &output, environment)) return 1;
  if (settings.log_on) {
    // Its cause was told when the log could not be opened.
    if (history.load == LogLoad::kUnusable) {
      return Fail(WriteFailedMessage(settings.usage_log_path), {}, environment);
    }
    const LogUpdate update = log.AppendUsageLog(ChosenIndex, AllUsed);
    if (!update.written) {
      return Fail(WriteFailedMessage(settings.usage_log_path), update.causes, environment);
    }
  }
  return 0;
}

}  // namespace tevra
