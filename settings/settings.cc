#include "settings/settings.h"

#include <array>
#include <string_view>

#include "system/executable_path.h"
#include "system/file.h"
#include "text/encoding.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

constexpr std::string_view kConfigurationName = "tevra.cfg";

}  // namespace

ConfigurationPlace ConfigurationPath() {
  // A link of one's own to a program installed for everyone, with a
  // tevra.cfg beside it, gives settings of one's own without a copy of the
  // program, which would miss the program's updates.
  ConfigurationPlace place;
  const StartLink link = StartLinkDirectoryWith(kConfigurationName);
  if (!link.directory.empty()) {
    place.path = InDirectory(link.directory, kConfigurationName);
    place.name = NativePathText(link.companion);
    return place;
  }
  if (link.refused != StartLink::Refused::kNo) {
    place.causes.push_back(
        {NativePathText(link.companion),
         link.refused == StartLink::Refused::kOwner
             ? "not read, as its owner is not the link's: the program's own tevra.cfg is read"
             : "not read, as it has several names (hard links) in a folder that others may "
               "write: the program's own tevra.cfg is read"});
  }
  // Without a directory the name would be looked up in the current one,
  // which is never where the configuration is.
  const NativePath directory = ExecutableDirectory();
  if (!directory.empty()) place.path = InDirectory(directory, kConfigurationName);
  place.name = NativePathText(place.path);
  return place;
}

Configuration ReadSettings(const NativePath& path, const std::string& name) {
  Configuration configuration;
  File file;
  FileFacts facts;
  const OpenStatus status = OpenNativeForReading(path, &file, &facts);
  if (status != OpenStatus::kOpened) {
    configuration.causes.push_back(OpenFailure(name, status, facts));
    return configuration;
  }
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
  bool lone_line_feed = false;
  std::string line;
  std::string first_line;
  std::size_t lines = 0;
  do {
    reader.ReadLine(&line);
    if (lines++ == 0) first_line = line;
    lone_line_feed = lone_line_feed || line.find('\n') != std::string::npos;
    if (line.empty() || line[0] != '#') *slots[stored++] = line;
  } while (!reader.AtEnd() && stored < slots.size());
  if (std::optional<Cause> failure = reader.ReadFailure(name)) {
    // What was read is not the file: no setting of it is used.
    configuration.settings = Settings();
    configuration.causes.push_back(*failure);
    return configuration;
  }
  configuration.complete = stored == slots.size();
  // UTF-16 text (Notepad's "Unicode") has a lone LF in every line end.
  if (LooksLikeUtf16(first_line)) {
    configuration.causes.push_back(
        {name, "looks like UTF-16 text, which holds no setting here: save it as ANSI or UTF-8"});
  } else if (lone_line_feed) {
    configuration.causes.push_back(
        {name, "has LF line ends, which it reads as one long line: they must be CR LF"});
  }
  return configuration;
}

}  // namespace tevra
