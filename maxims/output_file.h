#ifndef TEVRA_MAXIMS_OUTPUT_FILE_H_
#define TEVRA_MAXIMS_OUTPUT_FILE_H_

#include <string>
#include <vector>

#include "system/file_identity.h"
#include "system/replace_file.h"
#include "text/text_sink.h"

namespace tevra {

/// The destination of the framed maxim: nothing (what is written is
/// discarded), standard output, or a file created anew. A file is opened as
/// the system lets this user write it and written as a new file that
/// replaces the old one whole when it is complete, where it can be (see
/// ReplacementFile), and in place otherwise. It reports at its end whether
/// everything written reached it; a replacement that is not closed, or
/// whose writing failed, leaves the old file as it was.
class OutputFile {
 public:
  /// No output file: writes are discarded.
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() = default;

  /// Opens the file at path for writing, changing nothing in it, so that
  /// a FIFO waits for its reader here, before the run takes any lock.
  void Open(const std::string& path);

  /// Makes the output the file at path (opened by Open, or now), to replace
  /// any file of that name. Returns false, changing nothing, when the
  /// system refuses to let it be written (an empty name or one with a NUL,
  /// a directory, permission, a link it won't follow), when it is one of
  /// the files in keep_apart, or when it can't be created (see
  /// ReplacementFile::Start).
  bool Create(const std::string& path, const std::vector<FileIdentity>& keep_apart);

  /// Makes the output standard output, written through *standard_output.
  void UseStandardOutput(TextSink* standard_output) { sink_ = standard_output; }

  /// Where the output is written.
  TextSink* sink() { return sink_; }

  /// Ends the output: puts the new file in the old one's place, closes the
  /// file written in place, or flushes standard output. Returns false when a
  /// write, the flush, the close or the replacement failed.
  bool Close();

 private:
  ReplacementFile replacement_;
  TextSink file_sink_;
  TextSink* sink_ = &file_sink_;
};

}  // namespace tevra

#endif  // TEVRA_MAXIMS_OUTPUT_FILE_H_
