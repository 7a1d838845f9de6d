#ifndef TEVRA_SYSTEM_REPLACE_FILE_H_
#define TEVRA_SYSTEM_REPLACE_FILE_H_

#include <cstdio>
#include <string>

#include "system/file.h"

namespace tevra {

/// A new file written beside another, which takes that file's name in one
/// step once it is complete, so that a reader sees the old content or the
/// new, never a part. Until then the new file is removed if the program is
/// interrupted (SIGINT, SIGTERM, SIGHUP, Ctrl-C) or the replacement is
/// abandoned, leaving the old file exactly as it was. Its name shows whose it
/// is: a dot, the old file's name, ".tevra-" and a random suffix.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Abandon(); }

  /// Starts replacing the file that path names, following symbolic links to
  /// their final target, which is replaced while the links stay links. When
  /// that target does not exist, or is a regular file of this user's with a
  /// single link, creates the new file in its directory, with its permission
  /// bits, and returns true. Returns false, creating nothing, when the file
  /// must be written in place instead: a device, a FIFO, a file with more
  /// than one link or of another user, or a directory that takes no new file.
  bool Start(const std::string& path);

  /// The new file, open for writing; null when none was started.
  std::FILE* file() const { return file_.get(); }

  /// Closes the new file and gives it the old file's name. Returns false,
  /// removing the new file, when closing or renaming fails.
  bool Commit();

  /// Closes and removes the new file, if there is one.
  void Abandon();

 private:
  // The system's part: putting the new file in the old one's place, removing
  // it, and letting the interrupt handler know there is nothing to remove.
  static bool RenameOver(const std::string& from, const std::string& to);
  static void Remove(const std::string& path);
  static void NothingToRemove();

  // The new file's name for the file called name in directory (which ends
  // with a separator, or is empty for the current one).
  static std::string TemporaryName(const std::string& directory, const std::string& name);

  std::string target_;     // the file replaced
  std::string temporary_;  // the new file's name
  File file_;
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_REPLACE_FILE_H_
