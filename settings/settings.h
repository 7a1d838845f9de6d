#ifndef TEVRA_SETTINGS_SETTINGS_H_
#define TEVRA_SETTINGS_SETTINGS_H_

#include <optional>
#include <string>

#include "system/file_identity.h"
#include "system/native_path.h"

namespace tevra {

/// The six settings of tevra.cfg, in the order of the file, as they stand.
/// Each is at most 255 characters; one the file does not supply is empty.
/// DecodeSettings (settings/run_settings.h) tells what they mean.
struct Settings {
  std::string LogDirectory;
  std::string MaximsFile;
  std::string OutputFile;
  std::string LogSwitch;
  std::string Header;
  std::string Footer;
};

/// Returns the path of tevra.cfg beside the symbolic link the program was
/// started by, when one of the link's owner lies there; else the one in
/// the directory of the running executable, or an empty path (which names
/// no file) when the system does not tell.
NativePath ConfigurationPath();

/// What reading a configuration file gave.
struct Configuration {
  Settings settings;
  bool complete = true;                  // false: fewer than six settings in a file read
  std::optional<FileIdentity> identity;  // the file's, when it could be opened
};

/// Reads the settings from the configuration file at path: comment lines
/// (starting with "#") are skipped, the next six lines are the settings. A
/// file that can't be opened gives every setting empty, no identity, and
/// counts as complete, since nothing is said of it.
Configuration ReadSettings(const NativePath& path);

}  // namespace tevra

#endif  // TEVRA_SETTINGS_SETTINGS_H_
