#include "maxims/output_file.h"

#include <cstdio>

namespace tevra {

bool OutputFile::Create(const std::string& path, const std::vector<FileIdentity>& keep_apart) {
  if (!IsUsablePath(path) || IsOneOf(IdentityOf(path), keep_apart)) return false;
  if (replacement_.Start(path)) {
    file_sink_ = TextSink::OnFile(replacement_.file());
    return true;
  }
  // A directory is never an output file, whatever fopen makes of it.
  if (IsDirectory(path)) return false;
  file_ = File(std::fopen(path.c_str(), "wb"));
  if (file_.get() == nullptr) return false;
  file_sink_ = TextSink::OnFile(file_.get());
  return true;
}

bool OutputFile::Close() {
  if (sink_ != &file_sink_) return sink_->Flush();  // standard output
  const bool written = file_sink_.Flush();
  if (replacement_.file() != nullptr) {
    if (written) return replacement_.Commit();
    replacement_.Abandon();
    return false;
  }
  return file_.Close() && written;
}

}  // namespace tevra
