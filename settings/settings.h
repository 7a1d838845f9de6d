#ifndef TEVRA_SETTINGS_SETTINGS_H_
#define TEVRA_SETTINGS_SETTINGS_H_

#include <string>

#include "text/text_sink.h"

namespace tevra {

/// The six settings of tevra.cfg, in the order of the file. Each is at most
/// 255 characters; one the file does not supply is empty.
struct Settings {
  std::string LogDirectory;  // put in front of "tevra.log"
  std::string MaximsFile;
  std::string OutputFile;  // "0..." for none, empty for standard output
  std::string LogSwitch;   // on when it starts with "1"
  std::string Header;      // "@" and an include file name, or a template
  std::string Footer;
};

/// Returns the path of tevra.cfg in the directory of the running executable,
/// or an empty text (which names no file) when the system does not tell.
std::string ConfigurationPath();

/// Returns everything in path up to and including its last character found
/// in separators, or an empty text when it has none.
std::string DirectoryPart(const std::string& path, const std::string& separators);

/// Reads the settings from the configuration file at path into *settings:
/// comment lines (starting with "#") are skipped, the next six lines are the
/// settings. Writes "errore di cfg" to console when fewer than six were
/// found; a file that can't be opened leaves every setting empty silently.
void ReadSettings(const std::string& path, TextSink* console, Settings* settings);

}  // namespace tevra

#endif  // TEVRA_SETTINGS_SETTINGS_H_
