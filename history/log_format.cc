#include "history/log_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "history/short_numbers.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {
namespace {

// The value of digit c in base 10 or 16, or a value of base or more.
unsigned DigitValue(char c, unsigned base) {
  const auto byte = static_cast<unsigned char>(c);
  const unsigned decimal = byte - unsigned{'0'};
  if (decimal < 10) return decimal;
  const unsigned letter = (byte | 0x20u) - unsigned{'a'};
  return base == 16 && letter < 6 ? letter + 10 : base;
}

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// The position of the lowest byte whose top bit is set in marked: its
// lowest set bit, 0x80 << 8i, moved to 1 << 8i, lifts byte 7 - i of the
// constant, which is i, to the top.
int FirstMarkedByte(std::uint64_t marked) {
  const std::uint64_t lowest = marked & (~marked + 1);
  return static_cast<int>(((lowest >> 7) * 0x0001020304050607u) >> 56);
}

}  // namespace

std::optional<MaximIndex> ParseLogEntry(std::string_view entry) {
  if (entry.empty()) return std::nullopt;
  const bool negative = entry[0] == '-';
  const unsigned base = entry[0] == '$' ? 16 : 10;
  const bool prefixed = negative || entry[0] == '+' || entry[0] == '$';
  std::string_view digits = entry.substr(prefixed ? 1 : 0);
  if (digits.empty()) return std::nullopt;
  // The magnitude of the most negative 32-bit value is one more than the
  // most positive.
  const std::uint64_t limit = std::uint64_t{std::numeric_limits<MaximIndex>::max()} + negative;
  std::uint64_t value = 0;
  for (char c : digits) {
    const unsigned digit = DigitValue(c, base);
    if (digit >= base) return std::nullopt;
    // Spelling out the bases lets both be shifts and adds.
    value = (base == 10 ? value * 10 : value * 16) + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<MaximIndex>(negative ? -static_cast<std::int64_t>(value)
                                          : static_cast<std::int64_t>(value));
}

void EntryScanner::Scan(std::string_view block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  if (carrying_) {
    const char* start = p;
    while (p < end && !IsSpaceOrControl(*p)) ++p;
    Carry(start, p);
    if (p == end) return;
    TakeCarried();
  }
  // Where the vector reading is tried next: it stops before 64 bytes it
  // can't read, which the rest reads first. It looks at the 8 bytes before
  // where it starts.
  const char* vectors_from = block.data() + 8;
  for (;;) {
    if (p >= vectors_from) {
      const ShortNumbers read =
          ReadShortNumbers(std::string_view(p, static_cast<std::size_t>(end - p)), used_);
      p += read.bytes;
      counted_ += read.numbers;
      vectors_from = p + kShortNumbersWindow;
    }
    while (p < end && IsSpaceOrControl(*p)) ++p;
    if (p == end) return;
    if (end - p >= 8 && TakeShortNumber(&p)) continue;
    const char* start = p;
    while (p < end && !IsSpaceOrControl(*p)) ++p;
    if (p == end) {
      Carry(start, p);
      return;
    }
    Take(std::string_view(start, static_cast<std::size_t>(p - start)));
  }
}

std::int32_t EntryScanner::Finish() {
  if (carrying_) TakeCarried();
  used_->Finish();
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(counted_, std::numeric_limits<std::int32_t>::max()));
}

// Reads, from *p, a number of 1 to 7 digits ended by a space or control
// character, and moves *p past that character; false, moving nothing,
// for anything else.
bool EntryScanner::TakeShortNumber(const char** p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, *p, sizeof chunk);
  // Each byte less '0': a digit gives 0 to 9 and no borrow, so the lowest
  // byte with its top bit set, in x or in x + 0x76, is the first that is
  // no digit (borrows and carries only touch the bytes after it).
  const std::uint64_t x = chunk - 0x3030303030303030u;
  const std::uint64_t no_digit = (x | (x + 0x7676767676767676u)) & 0x8080808080808080u;
  if (no_digit == 0) return false;  // eight digits or more
  const int length = FirstMarkedByte(no_digit);
  if (length == 0 || !IsSpaceOrControl((*p)[length])) return false;
  // The digits, first one lowest, moved to the top: as if led by zeros.
  std::uint64_t v = x << (8 * (8 - length));
  v = ((v & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  v = ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  Add(static_cast<MaximIndex>(v));
  *p += length + 1;
  return true;
}

void EntryScanner::Add(MaximIndex index) {
  used_->Add(index);
  ++counted_;
}

void EntryScanner::Take(std::string_view word) {
  if (word.size() > kMaxLineLength) return;  // cut: no number
  if (const std::optional<MaximIndex> index = ParseLogEntry(word)) Add(*index);
}

// Past kMaxLineLength characters a carried word can only be cut, which one
// more shows.
void EntryScanner::Carry(const char* from, const char* to) {
  carrying_ = true;
  const std::size_t room = kMaxLineLength + 1 - std::min(carried_.size(), kMaxLineLength + 1);
  carried_.append(from, std::min(static_cast<std::size_t>(to - from), room));
}

void EntryScanner::TakeCarried() {
  Take(carried_);
  carried_.clear();
  carrying_ = false;
}

AppendPlan PlanAppend(std::string_view tail, std::uint64_t size) {
  const std::string_view window =
      tail.substr(tail.size() > kEndMarkWindow ? tail.size() - kEndMarkWindow : 0);
  const std::size_t mark = window.find(kEndMark);
  const std::size_t start =
      mark == std::string_view::npos ? tail.size() : tail.size() - window.size() + mark;
  AppendPlan plan;
  plan.offset = size - (tail.size() - start);
  plan.line_end_first = start > 0 && static_cast<unsigned char>(tail[start - 1]) > 32;
  return plan;
}

std::string LogEntryText(MaximIndex k, bool line_end_first) {
  return (line_end_first ? std::string(kLineEnd) : std::string()) + std::to_string(k) +
         std::string(kLineEnd);
}

}  // namespace tevra
