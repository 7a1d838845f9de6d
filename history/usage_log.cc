#include "history/usage_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "history/short_numbers.h"
#include "system/file.h"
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

// The entry k on a line of its own, after a line end where the entry before
// would run into it.
std::string EntryText(MaximIndex k, bool line_end_first) {
  return (line_end_first ? std::string(kLineEnd) : std::string()) + std::to_string(k) +
         std::string(kLineEnd);
}

// Reads the entries of a log block by block. Nearly every entry is a short
// decimal number on a line of its own: those are read with vector
// instructions where there are any, else eight bytes at a time with no
// branch per digit; anything else (signs, "$", long words, a word
// cut by a block's end) takes the general way, with the same results.
class EntryScanner {
 public:
  EntryScanner(UsedIndexList* UsedIndices, std::int32_t* UsedCount)
      : used_(UsedIndices), count_(UsedCount) {}

  void Scan(std::string_view block) {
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
        p += ReadShortNumbers(std::string_view(p, static_cast<std::size_t>(end - p)), used_,
                              &counted_);
        vectors_from = p + 64;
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

  void Finish() {
    if (carrying_) TakeCarried();
    *count_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(counted_, std::numeric_limits<std::int32_t>::max()));
  }

 private:
  // Reads, from *p, a number of 1 to 7 digits ended by a space or control
  // character, and moves *p past that character; false, moving nothing,
  // for anything else.
  bool TakeShortNumber(const char** p) {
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

  // The position of the lowest byte whose top bit is set in marked: its
  // lowest set bit, 0x80 << 8i, moved to 1 << 8i, lifts byte 7 - i of the
  // constant, which is i, to the top.
  static int FirstMarkedByte(std::uint64_t marked) {
    const std::uint64_t lowest = marked & (~marked + 1);
    return static_cast<int>(((lowest >> 7) * 0x0001020304050607u) >> 56);
  }

  void Add(MaximIndex index) {
    used_->Add(index);
    ++counted_;
  }

  void Take(std::string_view word) {
    if (word.size() > kMaxLineLength) return;  // cut: no number
    if (const std::optional<MaximIndex> index = ParseLogEntry(word)) Add(*index);
  }

  // Keeps the start of a word that runs into the next block; past
  // kMaxLineLength characters it can only be cut, which one more shows.
  void Carry(const char* from, const char* to) {
    carrying_ = true;
    const std::size_t room = kMaxLineLength + 1 - std::min(carried_.size(), kMaxLineLength + 1);
    carried_.append(from, std::min(static_cast<std::size_t>(to - from), room));
  }

  void TakeCarried() {
    Take(carried_);
    carried_.clear();
    carrying_ = false;
  }

  UsedIndexList* used_;
  std::int32_t* count_;  // set by Finish
  std::int64_t counted_ = 0;
  bool carrying_ = false;
  std::string carried_;
};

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

bool UsageLog::Open(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                    std::chrono::milliseconds wait) {
  path_ = path;
  keep_apart_ = keep_apart;
  wait_ = wait;
  return OpenByName(wait);
}

bool UsageLog::OpenByName(std::chrono::milliseconds wait) {
  // An editor that keeps saving the log is followed a few times only.
  for (int attempt = 0;; ++attempt) {
    lock_.Unlock();
    locked_ = false;
    FileFacts facts;
    if (OpenForUpdate(path_, &file_, &writable_, &facts) != OpenStatus::kOpened) return false;
    identity_ = facts.identity;
    size_ = facts.size;
    if (IsOneOf(identity_, keep_apart_)) {
      file_.Close();
      return false;
    }
    locked_ = lock_.Lock(file_.get(), wait);
    if (!locked_ || attempt == 3) return true;
    // What the name gives now also tells the size it has under the lock.
    FileFacts now;
    if (FactsOfPath(path_, &now) && now.identity == identity_) {
      size_ = now.size;
      return true;
    }
  }
}

void LoadUsageLog(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                  UsageLog* log, UsedIndexList* UsedIndices, std::int32_t* UsedCount) {
  *UsedCount = 0;
  if (!log->Open(path, keep_apart)) return;
  // Read to the size it has under the lock, which takes in what other runs
  // added while this one waited.
  LineReader reader(log->file(), log->size());
  EntryScanner scanner(UsedIndices, UsedCount);
  for (std::string_view block = reader.ReadBlock(); !block.empty(); block = reader.ReadBlock()) {
    scanner.Scan(block);
  }
  scanner.Finish();
  UsedIndices->Finish();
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

bool UsageLog::Append(MaximIndex k, bool restart) {
  if (file_.get() == nullptr) return true;
  // The name must still give the file read: an editor may have saved the
  // log as a new file since, and that one is the log now. Nobody read that
  // one, so it only ever gets the entry added, never a restart.
  FileFacts now;
  if (FactsOfPath(path_, &now) && now.identity == identity_) {
    size_ = now.size;
  } else if (OpenByName(locked_ ? wait_ : std::chrono::milliseconds(0))) {
    restart = false;
  } else {
    return false;
  }
  if (!writable()) return false;
  const bool written = locked_ ? WriteLocked(k, restart) : WriteUnlocked(k);
  lock_.UnlockForClose();
  return file_.Close() && written;
}

// Under the lock nobody else writes: the entry goes where the plan says,
// after what it drops has been cut off, so that an interrupted append never
// brings hidden entries back. A restart cuts first too: a run stopped in
// between leaves an empty log, the start of a cycle, never old entries
// behind the new one.
bool UsageLog::WriteLocked(MaximIndex k, bool restart) {
  std::FILE* file = file_.get();
  AppendPlan plan;
  if (!restart) {
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndMarkWindow + 1)),
                     '\0');
    if (!ReadAt(file, size_ - tail.size(), tail.data(), tail.size())) return false;
    plan = PlanAppend(tail, size_);
  }
  if (plan.offset < size_ && !TruncateFile(file, plan.offset)) return false;
  const std::string entry = EntryText(k, plan.line_end_first);
  if (!WriteAt(file, plan.offset, entry.data(), entry.size())) {
    TruncateFile(file, plan.offset);  // a part of an entry would be another number
    return false;
  }
  return true;
}

// Without the lock others may be writing too (they waited out the same
// stalled holder): the entry is added at the end as it is when written,
// and nothing is cut, restarted or taken back, which could drop theirs.
bool UsageLog::WriteUnlocked(MaximIndex k) {
  char last = '\n';
  if (size_ > 0 && !ReadAt(file_.get(), size_ - 1, &last, 1)) return false;
  const std::string entry = EntryText(k, static_cast<unsigned char>(last) > 32);
  return AppendToFile(file_.get(), entry.data(), entry.size());
}

bool AppendUsageLog(MaximIndex k, UsageLog* log, bool restart) { return log->Append(k, restart); }

}  // namespace tevra
