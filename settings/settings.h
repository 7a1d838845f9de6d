#ifndef TEVRA_SETTINGS_SETTINGS_H_
#define TEVRA_SETTINGS_SETTINGS_H_

#include <optional>
#include <string>

#include "system/cause.h"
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

/// Where the run's tevra.cfg is.
struct ConfigurationPlace {
  NativePath path;   // empty: the system does not tell, and it names no file
  std::string name;  // the path as the user knows it, for the causes
  Causes causes;     // a tevra.cfg beside the start link that is not read, and why
};

/// Returns the place of tevra.cfg beside the symbolic link the program was
/// started by, when one of the link's owner lies there; else the one in
/// the directory of the running executable, or an empty path (which names
/// no file) when the system does not tell. One beside the link that is not
/// read is a cause.
ConfigurationPlace ConfigurationPath();

/// What reading a configuration file gave.
struct Configuration {
  Settings settings;
  bool complete = true;                  // false: fewer than six settings in a file read
  std::optional<FileIdentity> identity;  // the file's, when it could be opened
  Causes causes;                         // why it could not be read, or a trap in it (LF line ends)
};

/// Reads the settings from the configuration file at path (named name in
/// the causes): a byte-order mark at its start is skipped, comment lines
/// (starting with "#") too, the next six lines are the settings. A file
/// that can't be opened, and one whose reading fails, gives every setting
/// empty and counts as complete, since nothing is said of it on the
/// console; the causes say why. A line that holds an LF is a cause too: the
/// file has LF line ends, which are no line ends here.
Configuration ReadSettings(const NativePath& path, const std::string& name);

}  // namespace tevra

#endif  // TEVRA_SETTINGS_SETTINGS_H_
