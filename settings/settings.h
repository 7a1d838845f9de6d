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

/// Returns the path of tevra.cfg in the directory of the running executable,
/// or an empty path (which names no file) when the system does not tell.
NativePath ConfigurationPath();

/// Reads the settings from the configuration file at path into *settings,
/// and its identity into *identity when given: comment lines (starting with
/// "#") are skipped, the next six lines are the settings. Returns false when
/// fewer than six were found in a file that could be read; a file that
/// can't be opened leaves every setting empty, and *identity, and returns
/// true, since nothing is said of it.
bool ReadSettings(const NativePath& path, Settings* settings,
                  std::optional<FileIdentity>* identity = nullptr);

}  // namespace tevra

#endif  // TEVRA_SETTINGS_SETTINGS_H_
