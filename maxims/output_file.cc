/*
 * Create and Close hand the file's life to replacement_, while sink_ decides whose flush Close
 * reports.
 */
#include "maxims/output_file.h"

namespace tevra {

void OutputFile::Open(const std::string& path) { replacement_.Open(path); }

bool OutputFile::Create(const std::string& path, const std::vector<FileIdentity>& keep_apart) {
  if (replacement_.path() != path) Open(path);
  if (!replacement_.Start(keep_apart)) return false;
  file_sink_ = TextSink::OnFile(replacement_.file());
  return true;
}

bool OutputFile::Close() {
  if (sink_ != &file_sink_) return sink_->Flush();  // standard output
  // The flush comes first because its result chooses between committing the new file and
  // abandoning it.
  const bool written = file_sink_.Flush();
  if (replacement_.file() == nullptr) return written;  // no output file
  if (written) return replacement_.Commit();
  replacement_.Abandon();
  return false;
}

}  // namespace tevra
