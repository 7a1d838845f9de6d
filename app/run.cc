#include "app/run.h"

#include "app/run_state.h"
#include "history/selection.h"
#include "history/usage_log.h"
#include "maxims/maxims_file.h"
#include "settings/settings.h"

namespace tevra {
namespace {

bool LogSwitchOn(const Settings& settings) {
  return !settings.LogSwitch.empty() && settings.LogSwitch[0] == '1';
}

void WriteCounts(const RunState& state, bool log_on, TextSink* console) {
  WriteLine(console, "N\xF8 di frasi disponibili: " + std::to_string(state.MaximCount));
  if (!log_on) return;
  // The LF CR pair between the two halves is how the line has always looked.
  WriteLine(console, "N\xF8 delle frasi usate: " + std::to_string(state.UsedCount) + "\n\r" +
                         "N\xF8 delle frasi mai usate (esclusa l'attuale): " +
                         std::to_string(state.MaximCount - state.UsedCount));
}

}  // namespace

int Run(RunEnvironment* environment) {
  TextSink* console = &environment->console;
  RunState state;
  WriteLine(console, kBanner);

  Settings settings;
  ReadSettings(environment->config_path, console, &settings);
  const bool log_on = LogSwitchOn(settings);
  if (log_on) LoadUsageLog(settings, &state.UsedIndices, &state.UsedCount);

  if (!CountMaxims(settings, console, &state.MaximCount)) return 1;
  WriteCounts(state, log_on, console);

  state.ChosenIndex =
      PickMaxim(state.MaximCount, state.UsedIndices, &state.AllUsed, environment->seed);
  if (state.AllUsed) WriteLine(console, "Tutte le frasi sono state usate almeno una volta..");

  if (WriteMaxim(state.ChosenIndex, settings, environment->clock, console) !=
      WriteStatus::kWritten) {
    return 1;
  }
  if (log_on) AppendUsageLog(state.ChosenIndex, settings, state.AllUsed);
  ReleaseUsedIndices(&state.UsedIndices);
  return 0;
}

}  // namespace tevra
