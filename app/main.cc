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
  if (tevra::StandardOutputTakesUtf8()) environment.console_charset = tevra::ConsoleCharset::kUtf8;
  const int status = tevra::Run(environment);
  console.Flush();
  errors.Flush();
  return status;
}
