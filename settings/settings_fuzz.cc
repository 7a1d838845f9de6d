// Reads arbitrary bytes as tevra.cfg and checks the settings that come out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "text/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  const std::string path = FuzzDirectory() + "/tevra.cfg";
  PutFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string console;
  TextSink sink{nullptr, &console};
  Settings settings;
  ReadSettings(path, &sink, &settings);
  FUZZ_CHECK(console.empty() || console == "errore di cfg\r\n");
  for (const std::string* setting :
       {&settings.LogDirectory, &settings.MaximsFile, &settings.OutputFile, &settings.LogSwitch,
        &settings.Header, &settings.Footer}) {
    FUZZ_CHECK(setting->size() <= 255);
    FUZZ_CHECK(setting->find('\r') == std::string::npos);
    FUZZ_CHECK(setting->find('\x1A') == std::string::npos);
    FUZZ_CHECK(setting->empty() || (*setting)[0] != '#');
  }
  // Six settings were found exactly when no message was written; the last
  // one can be empty either way, so only a non-empty one proves it.
  if (!settings.Footer.empty()) FUZZ_CHECK(console.empty());
  return 0;
}
