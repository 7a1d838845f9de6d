#include "system/target_file.h"

namespace tevra {

TargetFile::~TargetFile() { Close(); }

TargetFile::Found TargetFile::Open(const std::string& path, bool wait) {
  Close();
  path_ = path;
  if (!IsUsablePath(path_)) return found_ = Found::kRefused;
  return found_ = OpenNative(wait);
}

}  // namespace tevra
