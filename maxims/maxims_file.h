#ifndef TEVRA_MAXIMS_MAXIMS_FILE_H_
#define TEVRA_MAXIMS_MAXIMS_FILE_H_

#include <cstdint>
#include <string>

#include "maxims/maxim_index.h"
#include "system/file.h"
#include "text/aligned_buffer.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {

/// The maxims file of a run, opened once and read about once: CountMaxims
/// reads it through, leaving marks along the way, and the chosen maxim is
/// then read from the last mark before it. A file that fits in one block is
/// read once, into memory.
class MaximsFile {
 public:
  /// block_size and most_marks are the reader's block and the bound of the
  /// marks, which tests make small.
  explicit MaximsFile(std::size_t block_size = LineReader::kBlockSize,
                      std::size_t most_marks = 1024)
      : block_size_(block_size), marks_(most_marks) {}

  /// Opens the maxims file at path, reading it at once when it is small.
  /// Fails as OpenForReading does.
  OpenStatus Open(const std::string& path);

  /// What opening the file told of it.
  const FileFacts& facts() const { return facts_; }

  /// Reads the open file through and returns the number of its separator
  /// lines (lines starting with "@"), saturating at the largest 32-bit
  /// value, leaving marks along the way for ReadFromMaxim. A file that can
  /// no longer be read counts what was read of it.
  std::int32_t CountMaxims();

  /// A reader just past the k-th separator line (or at the end), started
  /// from the last mark the count left before it.
  LineReader ReadFromMaxim(MaximIndex k);

 private:
  // A reader from mark on, told what came before it.
  LineReader ReadFrom(const LineMark& mark);

  std::size_t block_size_;
  File file_;
  FileFacts facts_;
  bool in_memory_ = false;
  AlignedBuffer text_;
  std::size_t text_size_ = 0;
  LineMarks marks_;
};

/// Copies the lines of reader up to the next separator line or its end, each
/// with CR LF, to out; the last line of the file is copied unless it is
/// empty. Failed writes show in out's state.
void CopyMaxim(LineReader* reader, TextSink* out);

}  // namespace tevra

#endif  // TEVRA_MAXIMS_MAXIMS_FILE_H_
