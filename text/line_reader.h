#ifndef TEVRA_TEXT_LINE_READER_H_
#define TEVRA_TEXT_LINE_READER_H_

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

/// Longest line that ReadLine keeps; the rest of a longer line is skipped.
constexpr std::size_t kMaxLineLength = 255;

/// The character that marks the end of a DOS text file.
constexpr char kEndMark = 26;

/// How an attempt to open a file for reading ended.
enum class OpenStatus { kOpened, kMissing, kUnreadable };

/// A DOS text file being read in blocks. Its text ends where the data ends or
/// at its first character 26, whichever comes first; nothing after that mark
/// is ever read. Use it only through the functions below.
struct LineReader {
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  std::FILE* file = nullptr;  // null for in-memory text and once exhausted
  std::vector<char> block;
  const char* data = nullptr;  // the bytes in hand: block's or in-memory text
  std::size_t pos = 0;         // next unread byte of data
  std::size_t end = 0;         // end of the usable bytes of data
  std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
  bool exhausted = false;  // no more bytes will come from the source
};

/// Opens the file at path for reading into *reader. An empty path, one with a
/// NUL and one that does not exist are kMissing; a directory, or a file that
/// can't be opened, is kUnreadable. On failure *reader reads as an empty text.
OpenStatus OpenLineReader(const std::string& path, LineReader* reader);

/// Like OpenLineReader, but reads no more bytes than a regular file holds at
/// the moment it is opened, so a file that grows while it is read (because
/// it is also being written) is copied as it was.
OpenStatus OpenLineReaderAsIs(const std::string& path, LineReader* reader);

/// Makes *reader read text, which must outlive the reader.
void OpenLineReaderOnText(std::string_view text, LineReader* reader);

/// True when no character is left or the next one is 26. A failing read
/// counts as the end.
bool AtEnd(LineReader* reader);

/// Reads one line into *line: up to the next CR, which ends it, taking an LF
/// right after that CR as part of the line end (a lone LF is an ordinary
/// character). Keeps the first kMaxLineLength characters and skips the rest.
/// At the end it yields an empty line.
void ReadLine(LineReader* reader, std::string* line);

/// Reads past the next n lines that start with c, the last one's line end
/// included, or to the end, and returns how many it passed. Gives the same
/// result as reading line by line, but only scans for c, so it runs at the
/// speed of a memory scan. The reader must be at the start of a line, as it
/// is when opened and after any of these reads.
std::int64_t SkipPastLinesStartingWith(LineReader* reader, char c, std::int64_t n);

/// Skips the characters of code 32 and below, then reads the following run of
/// characters above 32 and returns it, keeping its first kMaxLineLength and
/// setting *cut when there were more. The word lies in the reader's block, or
/// in *scratch when it straddles two, and lasts until the next call. Returns
/// an empty word when the end comes first.
std::string_view ReadWord(LineReader* reader, std::string* scratch, bool* cut);

/// Returns the next unread bytes, as many as are in hand (at least one unless
/// at the end), and consumes them. The view lasts until the next call on
/// *reader.
std::string_view ReadBlock(LineReader* reader);

}  // namespace tevra

#endif  // TEVRA_TEXT_LINE_READER_H_
