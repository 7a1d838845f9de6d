#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace tevra {
namespace {

// Below this many lines to pass, searching hit by hit beats counting blocks.
constexpr std::int64_t kBulkCountAbove = 64;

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

// Counts the bytes c in data[from, end) that start a line, given the two
// bytes before from. The loop is kept branch-free so that it vectorizes,
// with the vectors of the function it is compiled into. The build defines
// TEVRA_ALWAYS_INLINE and TEVRA_AVX2 for the processor (CMakeLists.txt).
TEVRA_ALWAYS_INLINE std::int64_t CountLineStartsIn(const char* data, std::size_t from,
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

TEVRA_AVX2 std::int64_t CountLineStartsWithAvx2(const char* data, std::size_t from, std::size_t end,
                                                char c, char before, char before_that) {
  return CountLineStartsIn(data, from, end, c, before, before_that);
}

// Counting line starts is most of the work on a large maxims file, which is
// counted with the widest vectors the processor has.
std::int64_t CountLineStarts(const char* data, std::size_t from, std::size_t end, char c,
                             char before, char before_that, bool avx2) {
  if (avx2) return CountLineStartsWithAvx2(data, from, end, c, before, before_that);
  return CountLineStartsIn(data, from, end, c, before, before_that);
}

}  // namespace

LineReader::LineReader(std::string_view text) : data_(text.data()) {
  const void* mark = std::memchr(text.data(), kEndMark, text.size());
  end_ = mark == nullptr ? text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
}

LineReader::LineReader(std::FILE* file, std::uint64_t limit, std::size_t block_size,
                       std::uint64_t offset)
    : file_(file),
      block_size_(std::max<std::size_t>(block_size, 1)),
      data_offset_(offset),
      next_offset_(offset),
      limit_(limit) {}

void LineMarks::Add(const LineMark& mark) {
  if (blocks_++ % every_ != 0) return;
  if (marks_.size() == most_) {
    // Full: keep every second mark, and from now on every second block.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < marks_.size(); i += 2) marks_[kept++] = marks_[i];
    marks_.resize(kept);
    every_ *= 2;
    if ((blocks_ - 1) % every_ != 0) return;
  }
  marks_.push_back(mark);
}

LineMark LineMarks::LastBefore(std::int64_t n) const {
  const auto after = std::partition_point(marks_.begin(), marks_.end(),
                                          [n](const LineMark& mark) { return mark.passed < n; });
  return after == marks_.begin() ? LineMark() : *(after - 1);
}

void LineReader::ResumeAfter(const LineMark& mark) {
  before_ = mark.before;
  before_that_ = mark.before_that;
}

// Brings in the next block. The end mark is looked for once per block, so
// that the line and word scanners need not test for it.
bool LineReader::Fill() {
  if (file_ == nullptr) return false;
  const std::uint64_t left = limit_ > next_offset_ ? limit_ - next_offset_ : 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, left));
  // No later read wants more than the first: a small file gets a block of
  // its size, which the heap has room for without a page of its own.
  if (block_.data() == nullptr) block_ = AlignedBuffer(want);
  const ReadResult read =
      want == 0 ? ReadResult() : ReadFileAt(file_, next_offset_, block_.data(), want);
  const std::size_t got = read.bytes;
  if (got == 0) {
    failure_ = read.error;
    cut_short_ = !read.error && want > 0 && limit_ != kNoLimit;
    file_ = nullptr;
    return false;
  }
  data_ = block_.data();
  data_offset_ = next_offset_;
  next_offset_ += got;
  pos_ = 0;
  end_ = got;
  // Fewer bytes than asked for are no end yet (a read the system cut
  // short): only a read that gives none tells where the file ends. Up to a
  // known size that read is never made, unless the file was cut meanwhile.
  if (const void* mark = std::memchr(data_, kEndMark, got)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - data_);
    file_ = nullptr;
  }
  return end_ > 0;
}

std::optional<Cause> LineReader::ReadFailure(const std::string& name) const {
  if (failure_) return FailedCall(name, "can't be read", *failure_);
  if (cut_short_) return Cause{name, "can't be read: it was cut short while it was read", true};
  return std::nullopt;
}

bool LineReader::SkipIfNext(std::string_view prefix) {
  if (!Ensure() || end_ - pos_ < prefix.size() ||
      std::memcmp(data_ + pos_, prefix.data(), prefix.size()) != 0) {
    return false;
  }
  pos_ += prefix.size();
  return true;
}

// Reads to the end of the current line and past its line end, keeping the
// line's first characters in *line unless it is null.
void LineReader::ConsumeLine(std::string* line) {
  while (Ensure()) {
    const char* start = data_ + pos_;
    const std::size_t avail = end_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', avail));
    const std::size_t length = cr == nullptr ? avail : static_cast<std::size_t>(cr - start);
    if (line != nullptr) line->append(start, std::min(length, kMaxLineLength - line->size()));
    if (cr == nullptr) {
      pos_ = end_;
      continue;
    }
    pos_ += length + 1;
    if (Ensure() && data_[pos_] == '\n') ++pos_;
    return;
  }
}

void LineReader::ReadLine(std::string* line) {
  line->clear();
  ConsumeLine(line);
}

std::int64_t LineReader::SkipPastLinesStartingWith(char c, std::int64_t n, LineMarks* marks) {
  std::int64_t passed = 0;
  // The two bytes before the scan's start. At a line start a CR LF before it
  // says so, and an LF it starts with is a character.
  char before = before_;
  char before_that = before_that_;
  before_ = '\n';
  before_that_ = '\r';
  while (passed < n && Ensure()) {
    const char* data = data_;
    const std::size_t from = pos_;
    const std::size_t end = end_;
    if (marks != nullptr && from == 0) marks->Add({data_offset_, passed, before, before_that});
    auto pass_block = [&]() {
      before_that = end - from >= 2 ? data[end - 2] : before;
      before = data[end - 1];
      pos_ = end;
    };
    // Many lines to pass: whole blocks are counted, not searched.
    if (n - passed > kBulkCountAbove) {
      const std::int64_t in_block = CountLineStarts(data, from, end, c, before, before_that, avx2_);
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
        pos_ = i + 1;
        ConsumeLine(nullptr);
        return passed;
      }
    }
    pass_block();
  }
  return passed;
}

std::string_view LineReader::ReadBlock() {
  if (!Ensure()) return {};
  const std::string_view bytes(data_ + pos_, end_ - pos_);
  pos_ = end_;
  return bytes;
}

}  // namespace tevra
