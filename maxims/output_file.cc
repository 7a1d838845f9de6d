#include "maxims/output_file.h"

#include <cstdio>

namespace tevra {

bool OutputFile::Create(const std::string& path) {
  // A directory is never an output file, whatever fopen makes of it.
  if (!IsUsablePath(path) || IsDirectory(path)) return false;
  file_ = File(std::fopen(path.c_str(), "wb"));
  if (file_.get() == nullptr) return false;
  file_sink_ = TextSink::OnFile(file_.get());
  sink_ = &file_sink_;
  return true;
}

bool OutputFile::Close() {
  if (sink_ != &file_sink_) return sink_->Flush();  // standard output
  const bool written = file_sink_.Flush();
  return file_.Close() && written;
}

}  // namespace tevra
