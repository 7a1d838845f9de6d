#ifndef TEVRA_MAXIMS_OUTPUT_FILE_H_
#define TEVRA_MAXIMS_OUTPUT_FILE_H_

#include <string>

#include "system/file.h"
#include "text/text_sink.h"

namespace tevra {

/// The destination of the framed maxim: nothing (what is written is
/// discarded), standard output, or a file created anew. It reports at its
/// end whether everything written reached it.
class OutputFile {
 public:
  /// No output file: writes are discarded.
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() = default;

  /// Makes the output the file at path, replacing any file of that name.
  /// Returns false, creating nothing, when path names no file (empty, with a
  /// NUL, a directory) or the file can't be created.
  bool Create(const std::string& path);

  /// Makes the output standard output, which is *console.
  void UseStandardOutput(TextSink* console) { sink_ = console; }

  /// Where the output is written.
  TextSink* sink() { return sink_; }

  /// Ends the output: closes the file, or flushes standard output. Returns
  /// false when a write, the flush or the close failed.
  bool Close();

 private:
  File file_;
  TextSink file_sink_;
  TextSink* sink_ = &file_sink_;
};

}  // namespace tevra

#endif  // TEVRA_MAXIMS_OUTPUT_FILE_H_
