#include "system/target_file.h"

namespace tevra {

TargetFile::~TargetFile() { Close(); }

TargetFile::Found TargetFile::Open(const std::string& path, bool wait) {
  Close();
  path_ = path;
  error_ = {};
  if (!IsUsablePath(path_)) return found_ = Found::kRefused;
  found_ = OpenNative(wait);
  if (found_ == Found::kRefused) error_ = LastSystemError();
  return found_;
}

void TargetFile::TakeFacts(const FileIdentity& identity, bool regular, std::uint64_t links,
                           bool owned, std::uint64_t size) {
  identity_ = identity;
  regular_ = regular;
  links_ = links;
  owned_ = owned;
  size_ = regular ? size : 0;
}

void TargetFile::Close() {
  RemoveMade();
  CloseNative();
  found_ = Found::kClosed;
  identity_ = {};
  regular_ = owned_ = marked_ = through_link_ = made_ = false;
  links_ = size_ = 0;
}

}  // namespace tevra
