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
  environment.config_path = tevra::ConfigurationPath();
  environment.executable = tevra::ExecutableIdentity();
  environment.clock = tevra::ReadSystemClock;
  environment.seed = tevra::RandomSeed();
  environment.console = &console;
  environment.errors = &errors;
  if (tevra::StandardOutputTakesUtf8()) environment.console_charset = tevra::ConsoleCharset::kUtf8;
  const int status = tevra::Run(environment);
  console.Flush();
  errors.Flush();
  return status;
}
