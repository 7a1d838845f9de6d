#ifndef TEVRA_MAXIMS_MAXIMS_FILE_H_
#define TEVRA_MAXIMS_MAXIMS_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "maxims/maxim_index.h"
#include "system/cause.h"
#include "system/file.h"
#include "text/aligned_buffer.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {

/// What counting the maxims found.
struct MaximsCount {
  std::int32_t MaximCount = 0;
  // A read that failed (a failure: the count is not the file's), or a trap:
  // text that looks like UTF-16, or no maxim at all.
  Causes causes;
};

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

  /// Opens the maxims file at path, reading it at once when it is small (a
  /// read that fails then is CountMaxims's to report). Fails as
  /// OpenForReading does, facts() telling why.
  OpenStatus Open(const std::string& path);

  /// What opening the file told of it.
  const FileFacts& facts() const { return facts_; }

  /// The name it was opened by.
  const std::string& path() const { return path_; }

  /// Reads the open file through, past a byte-order mark at its start, and
  /// returns the number of its separator lines (lines starting with "@"),
  /// saturating at the largest 32-bit value, leaving marks along the way
  /// for ReadFromMaxim. A read that fails gives a failure among the causes,
  /// and the count of what was read before it.
  MaximsCount CountMaxims();

  /// A reader just past the k-th separator line (or at the end), started
  /// from the last mark the count left before it; its failure() tells of a
  /// read that failed.
  LineReader ReadFromMaxim(MaximIndex k);

 private:
  // A reader from mark on, told what came before it.
  LineReader ReadFrom(const LineMark& mark);

  std::size_t block_size_;
  std::string path_;
  File file_;
  FileFacts facts_;
  bool in_memory_ = false;
  std::optional<SystemError> read_failure_;  // of the reading into memory
  std::uint64_t text_start_ = 0;             // past a byte-order mark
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
