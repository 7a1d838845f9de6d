#include <cstdio>

#include "app/console.h"
#include "app/run.h"
#include "history/random_seed.h"
#include "settings/settings.h"

int main() {
  tevra::RunEnvironment environment;
  environment.config_path = tevra::ConfigurationPath();
  environment.clock = tevra::ReadSystemClock;
  environment.seed = tevra::RandomSeed();
  environment.console.file = tevra::BinaryStandardOutput();
  const int status = tevra::Run(&environment);
  std::fflush(environment.console.file);
  return status;
}
