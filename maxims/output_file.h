#ifndef TEVRA_MAXIMS_OUTPUT_FILE_H_
#define TEVRA_MAXIMS_OUTPUT_FILE_H_

#include <string>
#include <vector>

#include "system/file.h"
#include "system/file_identity.h"
#include "system/replace_file.h"
#include "text/text_sink.h"

namespace tevra {

/// The destination of the framed maxim: nothing (what is written is
/// discarded), standard output, or a file created anew. A file is written as
/// a new file that replaces the old one whole when it is complete, where the
/// system allows (see ReplacementFile), and in place otherwise. It reports
/// at its end whether everything written reached it; an output that is not
/// closed, or whose writing failed, leaves the old file as it was.
class OutputFile {
 public:
  /// No output file: writes are discarded.
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() = default;

  /// Makes the output the file at path, to replace any file of that name.
  /// Returns false, creating nothing, when path names no file (empty, with a
  /// NUL, a directory), names one of the files in keep_apart (after
  /// following links), or the file can't be created either way.
  bool Create(const std::string& path, const std::vector<FileIdentity>& keep_apart);

  /// Makes the output standard output, which is *console.
  void UseStandardOutput(TextSink* console) { sink_ = console; }

  /// Where the output is written.
  TextSink* sink() { return sink_; }

  /// Ends the output: puts the new file in the old one's place, closes the
  /// file written in place, or flushes standard output. Returns false when a
  /// write, the flush, the close or the replacement failed.
  bool Close();

 private:
  ReplacementFile replacement_;
  File file_;  // a file written in place
  TextSink file_sink_;
  TextSink* sink_ = &file_sink_;
};

}  // namespace tevra

#endif  // TEVRA_MAXIMS_OUTPUT_FILE_H_
