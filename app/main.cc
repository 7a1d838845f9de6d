#include "app/run.h"
#include "settings/settings.h"
#include "system/clock.h"
#include "system/console.h"
#include "system/executable_path.h"
#include "system/heap.h"
#include "system/random_seed.h"
#include "text/text_sink.h"

int main() {
  tevra::PrepareHeap();
  tevra::PrepareStandardStreams();
  tevra::TextSink console = tevra::TextSink::OnFile(tevra::BinaryStandardOutput());
  tevra::TextSink errors = tevra::TextSink::OnFile(tevra::BinaryStandardError());
  tevra::RunEnvironment environment;
  tevra::ConfigurationPlace configuration = tevra::ConfigurationPath();
  environment.config_path = configuration.path;
  environment.config_name = configuration.name;
  environment.causes = configuration.causes;
  environment.executable = tevra::ExecutableIdentity();
  environment.clock = tevra::ReadSystemClock;
  environment.seed = tevra::RandomSeed();
  environment.console = &console;
  environment.errors = &errors;
  // The maxim's lines are shown in the terminal's characters: on Linux in
  // UTF-8, taking a line that is not UTF-8 for the code page 437 of DOS; on
  // a Windows console, UTF-8 through its wide-text call.
  tevra::TextSink maxim_console;
  if (tevra::StandardOutputTakesUtf8()) {
    environment.console_charset = tevra::ConsoleCharset::kUtf8;
    maxim_console = tevra::TextSink::ShowingCodePage437AsUtf8(&console);
    environment.maxim_console = &maxim_console;
  } else if (tevra::StandardOutputTakesWideText()) {
    maxim_console = tevra::TextSink::ShowingUtf8Wide(&console, tevra::WriteWideToStandardOutput);
    environment.maxim_console = &maxim_console;
  }
  const int status = tevra::Run(environment);
  console.Flush();
  errors.Flush();
  return status;
}
