#include "settings/settings.h"

#include <array>
#include <string_view>

#include "system/executable_path.h"
#include "system/file.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

constexpr std::string_view kConfigurationName = "tevra.cfg";

}  // namespace

NativePath ConfigurationPath() {
  // A link of one's own to a program installed for everyone, with a
  // tevra.cfg beside it, gives settings of one's own without a copy of the
  // program, which would miss the program's updates.
  NativePath directory = StartLinkDirectoryWith(kConfigurationName);
  if (directory.empty()) directory = ExecutableDirectory();
  // Without a directory the name would be looked up in the current one,
  // which is never where the configuration is.
  return directory.empty() ? NativePath() : InDirectory(directory, kConfigurationName);
}

Configuration ReadSettings(const NativePath& path) {
  Configuration configuration;
  File file;
  FileFacts facts;
  if (OpenNativeForReading(path, &file, &facts) != OpenStatus::kOpened) return configuration;
  configuration.identity = facts.identity;
  LineReader reader(file.get(), facts.size);
  // Editors that save "UTF-8 with BOM" (Notepad offers it) put these bytes
  // before the first line, which would otherwise make a comment a setting.
  reader.SkipIfNext(kByteOrderMark);
  Settings& settings = configuration.settings;
  const std::array<std::string*, 6> slots = {&settings.LogDirectory, &settings.MaximsFile,
                                             &settings.OutputFile,   &settings.LogSwitch,
                                             &settings.Header,       &settings.Footer};
  std::size_t stored = 0;
  std::string line;
  do {
    reader.ReadLine(&line);
    if (line.empty() || line[0] != '#') *slots[stored++] = line;
  } while (!reader.AtEnd() && stored < slots.size());
  configuration.complete = stored == slots.size();
  return configuration;
}

}  // namespace tevra
