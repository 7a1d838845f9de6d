#ifndef TEVRA_TEXT_LINE_READER_H_
#define TEVRA_TEXT_LINE_READER_H_

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/cause.h"
#include "system/file.h"
#include "system/system_error.h"
#include "text/aligned_buffer.h"

namespace tevra {

/// Longest line that ReadLine keeps; the rest of a longer line is skipped.
constexpr std::size_t kMaxLineLength = 255;

/// The character that marks the end of a DOS text file.
constexpr char kEndMark = 26;

/// The UTF-8 byte-order mark, which editors may put at a text file's start
/// and which is no part of its text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// text without the byte-order mark it may start with.
inline std::string_view PastByteOrderMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? text.substr(kByteOrderMark.size())
             : text;
}

/// A place in a file where a scan for line starts can take up again: the
/// start of one of the blocks it was read in, the lines starting with the
/// character looked for that came before it, and the two bytes before it,
/// which tell whether it starts a line.
struct LineMark {
  std::uint64_t offset = 0;
  std::int64_t passed = 0;
  char before = '\n';
  char before_that = '\r';
};

/// The marks of one scan, at most a fixed number of them, spread evenly: a
/// mark at every block start until the table is full, then at every second
/// one, and so on.
class LineMarks {
 public:
  explicit LineMarks(std::size_t most = 1024) : most_(most < 2 ? 2 : most) {}

  /// Takes the mark of the next block in the scan's order.
  void Add(const LineMark& mark);

  /// The last mark with fewer than n lines passed before it (the n-th line
  /// lies after it); the start of the file when there is none.
  LineMark LastBefore(std::int64_t n) const;

 private:
  std::size_t most_;
  std::uint64_t blocks_ = 0;  // blocks offered so far
  std::uint64_t every_ = 1;   // a mark is kept for every every_-th block
  std::vector<LineMark> marks_;
};

/// A DOS text, from memory or from a file read in blocks. The text ends where
/// the data ends or at its first character 26, whichever comes first;
/// nothing after that mark is ever read. A read that fails ends the text
/// too, and failure() then tells it apart from the file's end, as
/// ReadFailure() tells a file that ended before its limit.
class LineReader {
 public:
  /// The size of the blocks a file is read in.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  /// No limit on the bytes read from a file.
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  /// Reads an empty text.
  LineReader() = default;

  /// Reads text, which must outlive the reader.
  explicit LineReader(std::string_view text);

  /// Reads file (which stays open, and must outlive the reader) from offset
  /// bytes into it on, in blocks of block_size bytes,
  /// up to limit (counted from the file's start): a file that grows while
  /// it is read (because it is also being written) is then copied as it
  /// was, and a file of known size is read without a last read that finds
  /// nothing.
  explicit LineReader(std::FILE* file, std::uint64_t limit = kNoLimit,
                      std::size_t block_size = kBlockSize, std::uint64_t offset = 0);

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader(LineReader&&) noexcept = default;
  LineReader& operator=(LineReader&&) noexcept = default;
  ~LineReader() = default;

  /// True when no character is left or the next one is 26, or a read failed.
  bool AtEnd() { return !Ensure(); }

  /// What the system said of a read of the file that failed, which ended
  /// the text short of the file's end; nothing while every read succeeded.
  const std::optional<SystemError>& failure() const { return failure_; }

  /// Why the text ended short of the file called name, for standard error:
  /// a read that failed, or a file cut while it was read; nothing when the
  /// text is all the file held.
  std::optional<Cause> ReadFailure(const std::string& name) const;

  /// Reads one line into *line: up to the next CR, which ends it, taking an LF
  /// right after that CR as part of the line end (a lone LF is an ordinary
  /// character). Keeps the first kMaxLineLength characters and skips the
  /// rest. At the end it yields an empty line.
  void ReadLine(std::string* line);

  /// Reads past the next n lines that start with c, the last one's line end
  /// included, or to the end, and returns how many it passed. Gives the same
  /// result as reading line by line, but only scans for c, so it runs at the
  /// speed of a memory scan. The reader must be at the start of a line, as
  /// it is when made and after any of these reads, or have been told by
  /// ResumeAfter what came before. Puts the mark of each block it starts
  /// into *marks, when given.
  std::int64_t SkipPastLinesStartingWith(char c, std::int64_t n, LineMarks* marks = nullptr);

  /// Tells the reader, made at mark's offset, what came before it there, for
  /// the next SkipPastLinesStartingWith.
  void ResumeAfter(const LineMark& mark);

  /// Lets SkipPastLinesStartingWith count with AVX2, which must only be
  /// done where the processor and the system run it.
  void UseAvx2(bool use) { avx2_ = use; }

  /// Reads past prefix when the text's next bytes are prefix and the bytes
  /// in hand hold it, as they do at the start of a file read in blocks no
  /// smaller than prefix; returns whether it did. Nothing else is read.
  bool SkipIfNext(std::string_view prefix);

  /// Returns the next unread bytes, as many as are in hand (at least one
  /// unless at the end), and consumes them. The view lasts until the next
  /// call.
  std::string_view ReadBlock();

 private:
  bool Ensure() { return pos_ < end_ || Fill(); }
  bool Fill();
  void ConsumeLine(std::string* line);

  std::FILE* file_ = nullptr;  // null for in-memory text and once exhausted
  AlignedBuffer block_;
  std::size_t block_size_ = 0;
  const char* data_ = nullptr;     // the bytes in hand: block_'s or in-memory text
  std::size_t pos_ = 0;            // next unread byte of data_
  std::size_t end_ = 0;            // end of the usable bytes of data_
  std::uint64_t data_offset_ = 0;  // where data_ starts in the file
  std::uint64_t next_offset_ = 0;  // where the next block starts
  std::uint64_t limit_ = kNoLimit;
  char before_ = '\n';  // the two bytes before the next scan, as ResumeAfter says
  char before_that_ = '\r';
  bool avx2_ = false;
  std::optional<SystemError> failure_;
  bool cut_short_ = false;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_LINE_READER_H_
