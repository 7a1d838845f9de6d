// Reads arbitrary bytes as tevra.cfg and checks the settings that come out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "testing/files.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  const std::string path = FuzzDirectory() + "/tevra.cfg";
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const Configuration read = ReadSettings(std::filesystem::path(path).native(), path);
  const Settings& settings = read.settings;
  for (const std::string* setting :
       {&settings.LogDirectory, &settings.MaximsFile, &settings.OutputFile, &settings.LogSwitch,
        &settings.Header, &settings.Footer}) {
    FUZZ_CHECK(setting->size() <= 255);
    FUZZ_CHECK(setting->find('\r') == std::string::npos);
    FUZZ_CHECK(setting->find('\x1A') == std::string::npos);
    FUZZ_CHECK(setting->empty() || (*setting)[0] != '#');
  }
  // The last setting can be empty whether or not six were found, so only a
  // non-empty one proves it.
  if (!settings.Footer.empty()) FUZZ_CHECK(read.complete);
  return 0;
}
