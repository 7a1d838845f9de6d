#include "text/line_reader.h"

#include "text/path.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tevra {
namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// Below this many lines to pass, searching hit by hit beats counting blocks.
constexpr std::int64_t kBulkCountAbove = 64;

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

void Exhaust(LineReader* reader) {
  if (reader->file != nullptr) {
    std::fclose(reader->file);
    reader->file = nullptr;
  }
  reader->exhausted = true;
}

// Brings in the next block. The end mark is looked for once per block, so
// that the line and word scanners need not test for it.
bool Fill(LineReader* reader) {
  reader->pos = 0;
  reader->end = 0;
  if (reader->exhausted || reader->file == nullptr) {
    Exhaust(reader);
    return false;
  }
  std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(reader->block.size(), reader->budget));
  std::size_t got = want == 0 ? 0 : std::fread(reader->block.data(), 1, want, reader->file);
  if (got == 0) {
    Exhaust(reader);
    return false;
  }
  reader->budget -= got;
  reader->data = reader->block.data();
  reader->end = got;
  if (const void* mark = std::memchr(reader->data, kEndMark, got)) {
    reader->end = static_cast<std::size_t>(static_cast<const char*>(mark) - reader->data);
    Exhaust(reader);
  }
  return reader->end > 0;
}

bool Ensure(LineReader* reader) { return reader->pos < reader->end || Fill(reader); }

// Leaves *reader closed, reading as an empty text.
void Reset(LineReader* reader) {
  Exhaust(reader);
  reader->data = nullptr;
  reader->pos = 0;
  reader->end = 0;
  reader->budget = std::numeric_limits<std::uint64_t>::max();
}

// Reads to the end of the current line and past its line end, keeping the
// line's first characters in *line unless it is null.
void ConsumeLine(LineReader* reader, std::string* line) {
  while (Ensure(reader)) {
    const char* start = reader->data + reader->pos;
    const std::size_t avail = reader->end - reader->pos;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', avail));
    const std::size_t length = cr == nullptr ? avail : static_cast<std::size_t>(cr - start);
    if (line != nullptr) line->append(start, std::min(length, kMaxLineLength - line->size()));
    if (cr == nullptr) {
      reader->pos = reader->end;
      continue;
    }
    reader->pos += length + 1;
    if (Ensure(reader) && reader->data[reader->pos] == '\n') ++reader->pos;
    return;
  }
}

// A line starts after a CR, or after the LF that directly follows a CR.
bool FollowsLineEnd(char before, char before_that) {
  return before == '\r' || (before == '\n' && before_that == '\r');
}

// True when data[i] starts a line, for i at from or after it, given the two
// bytes that came before data[from].
bool StartsLine(const char* data, std::size_t from, std::size_t i, char before, char before_that) {
  const char b1 = i >= from + 1 ? data[i - 1] : before;
  const char b2 = i >= from + 2 ? data[i - 2] : i == from + 1 ? before : before_that;
  return FollowsLineEnd(b1, b2);
}

}  // namespace

LineReader::~LineReader() { Exhaust(this); }

OpenStatus OpenLineReader(const std::string& path, LineReader* reader) {
  Reset(reader);
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return OpenStatus::kMissing;
  if (error || std::filesystem::is_directory(status)) return OpenStatus::kUnreadable;
  reader->file = std::fopen(path.c_str(), "rb");
  if (reader->file == nullptr) return OpenStatus::kUnreadable;
  // The reader does its own buffering; a second buffer would only copy.
  std::setvbuf(reader->file, nullptr, _IONBF, 0);
  reader->block.resize(kBlockSize);
  reader->exhausted = false;
  return OpenStatus::kOpened;
}

OpenStatus OpenLineReaderAsIs(const std::string& path, LineReader* reader) {
  OpenStatus status = OpenLineReader(path, reader);
  if (status != OpenStatus::kOpened) return status;
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) reader->budget = size;
  }
  return status;
}

void OpenLineReaderOnText(std::string_view text, LineReader* reader) {
  Reset(reader);
  reader->data = text.data();
  const void* mark = std::memchr(text.data(), kEndMark, text.size());
  reader->end = mark == nullptr
                    ? text.size()
                    : static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
}

bool AtEnd(LineReader* reader) { return !Ensure(reader); }

void ReadLine(LineReader* reader, std::string* line) {
  line->clear();
  ConsumeLine(reader, line);
}

namespace {

// Counting line starts is most of the work on a large maxims file; where the
// compiler can pick the widest vectors at run time, it does.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define TEVRA_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TEVRA_WIDEST_VECTORS
#endif

// Counts the bytes c in data[from, end) that start a line, given the two
// bytes before from. The loop is kept branch-free so that it vectorizes.
TEVRA_WIDEST_VECTORS std::int64_t CountLineStarts(const char* data, std::size_t from,
                                                  std::size_t end, char c, char before,
                                                  char before_that) {
  std::int64_t count = 0;
  const std::size_t head = std::min(end, from + 2);
  for (std::size_t i = from; i < head; ++i) {
    count += data[i] == c && StartsLine(data, from, i, before, before_that);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const auto target = static_cast<unsigned char>(c);
  auto starts_line = [&](std::size_t i) {
    return static_cast<unsigned>(
        (bytes[i] == target) &
        ((bytes[i - 1] == '\r') | ((bytes[i - 1] == '\n') & (bytes[i - 2] == '\r'))));
  };
  // Chunks of 240 bytes can be summed in byte-wide vector lanes, which
  // compilers do for a loop of a fixed length like this one.
  constexpr std::size_t kChunk = 240;
  std::size_t i = head;
  for (; end - i >= kChunk; i += kChunk) {
    std::uint8_t sum = 0;
    for (std::size_t j = i; j < i + kChunk; ++j)
      sum = static_cast<std::uint8_t>(sum + starts_line(j));
    count += sum;
  }
  for (; i < end; ++i) count += starts_line(i);
  return count;
}

}  // namespace

std::int64_t SkipPastLinesStartingWith(LineReader* reader, char c, std::int64_t n) {
  std::int64_t passed = 0;
  // The two bytes before the scan's start. The reader is at a line start,
  // which a CR LF before it says, and an LF it starts with is a character.
  char before = '\n';
  char before_that = '\r';
  while (passed < n && Ensure(reader)) {
    const char* data = reader->data;
    const std::size_t from = reader->pos;
    const std::size_t end = reader->end;
    auto pass_block = [&]() {
      before_that = end - from >= 2 ? data[end - 2] : before;
      before = data[end - 1];
      reader->pos = end;
    };
    // Many lines to pass: whole blocks are counted, not searched.
    if (n - passed > kBulkCountAbove) {
      const std::int64_t in_block = CountLineStarts(data, from, end, c, before, before_that);
      if (in_block < n - passed) {
        passed += in_block;
        pass_block();
        continue;
      }
    }
    for (const char* hit = static_cast<const char*>(std::memchr(data + from, c, end - from));
         hit != nullptr; hit = static_cast<const char*>(std::memchr(
                             hit + 1, c, end - static_cast<std::size_t>(hit + 1 - data)))) {
      const std::size_t i = static_cast<std::size_t>(hit - data);
      if (StartsLine(data, from, i, before, before_that) && ++passed == n) {
        reader->pos = i + 1;
        ConsumeLine(reader, nullptr);
        return passed;
      }
    }
    pass_block();
  }
  return passed;
}

std::string_view ReadWord(LineReader* reader, std::string* scratch, bool* cut) {
  *cut = false;
  // The usual case, a short word in the middle of a block, in one pass.
  if (reader->pos < reader->end) {
    const char* data = reader->data;
    const char* p = data + reader->pos;
    const char* end = data + reader->end;
    while (p < end && IsSpaceOrControl(*p)) ++p;
    const char* start = p;
    while (p < end && !IsSpaceOrControl(*p)) ++p;
    const auto length = static_cast<std::size_t>(p - start);
    if (p < end && length > 0 && length <= kMaxLineLength) {
      reader->pos = static_cast<std::size_t>(p - data);
      return {start, length};
    }
  }
  for (;;) {
    if (!Ensure(reader)) return {};
    const char* data = reader->data;
    std::size_t pos = reader->pos;
    while (pos < reader->end && IsSpaceOrControl(data[pos])) ++pos;
    reader->pos = pos;
    if (pos < reader->end) break;
  }
  // A long word, or one that runs into the next block.
  scratch->clear();
  while (Ensure(reader)) {
    const char* start = reader->data + reader->pos;
    const char* stop = start;
    const char* end = reader->data + reader->end;
    while (stop < end && !IsSpaceOrControl(*stop)) ++stop;
    const auto length = static_cast<std::size_t>(stop - start);
    reader->pos += length;
    const std::size_t room = kMaxLineLength - scratch->size();
    if (length > room) *cut = true;
    scratch->append(start, std::min(length, room));
    if (stop < end) break;
  }
  return *scratch;
}

std::string_view ReadBlock(LineReader* reader) {
  if (!Ensure(reader)) return {};
  std::string_view bytes(reader->data + reader->pos, reader->end - reader->pos);
  reader->pos = reader->end;
  return bytes;
}

}  // namespace tevra
