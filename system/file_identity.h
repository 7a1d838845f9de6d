#ifndef TEVRA_SYSTEM_FILE_IDENTITY_H_
#define TEVRA_SYSTEM_FILE_IDENTITY_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace tevra {

/// What tells one file from every other on the system, whatever names lead
/// to it: the device and the inode (on Windows the volume's serial number
/// and the file's index).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
  }
  friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

/// True when file is known and is one of files.
bool IsOneOf(const std::optional<FileIdentity>& file, const std::vector<FileIdentity>& files);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FILE_IDENTITY_H_
