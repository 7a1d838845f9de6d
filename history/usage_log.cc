#include "history/usage_log.h"

#include <climits>
#include <cstdio>
#include <limits>

#include "system/file.h"
#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {
namespace {

// The log's last bytes that may hold an end mark where appending starts.
constexpr std::size_t kEndMarkWindow = 128;

// The value of digit c in base 10 or 16, or a value of base or more.
unsigned DigitValue(char c, unsigned base) {
  const auto byte = static_cast<unsigned char>(c);
  const unsigned decimal = byte - unsigned{'0'};
  if (decimal < 10) return decimal;
  const unsigned letter = (byte | 0x20u) - unsigned{'a'};
  return base == 16 && letter < 6 ? letter + 10 : base;
}

bool Seek(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
         std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const std::string& bytes) {
  return Seek(file, offset) && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
         std::fflush(file) == 0;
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

bool UsageLog::Open(const std::string& path, const std::vector<FileIdentity>& keep_apart) {
  lock_.Unlock();
  if (OpenForUpdate(path, &file_, &writable_) != OpenStatus::kOpened) return false;
  if (IsOneOf(identity(), keep_apart)) {
    file_.Close();
    return false;
  }
  lock_.Lock(file_.get(), kUsageLogWait);
  return true;
}

void LoadUsageLog(const std::string& path, const std::vector<FileIdentity>& keep_apart,
                  UsageLog* log, UsedIndexList* UsedIndices, std::int32_t* UsedCount) {
  *UsedCount = 0;
  if (!log->Open(path, keep_apart)) return;
  LineReader reader(log->file());
  for (const Word& word : reader.words()) {
    const std::optional<MaximIndex> index = word.cut ? std::nullopt : ParseLogEntry(word.text);
    if (!index) continue;
    UsedIndices->Add(*index);
    if (*UsedCount < std::numeric_limits<std::int32_t>::max()) ++*UsedCount;
  }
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

void AppendUsageLog(MaximIndex k, UsageLog* log, bool restart) {
  if (!log->writable()) return;
  std::FILE* file = log->file();
  const std::string entry = std::to_string(k) + std::string(kLineEnd);
  // A restart cuts first too: a run stopped in between leaves an empty log,
  // the start of a cycle, never old entries behind the new one.
  if (restart) {
    if (TruncateFile(file, 0)) WriteAt(file, 0, entry);
    return;
  }
  std::uint64_t size = 0;
  if (!FileSize(file, &size)) return;
  std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndMarkWindow + 1)),
                   '\0');
  if (!Seek(file, size - tail.size()) ||
      std::fread(tail.data(), 1, tail.size(), file) != tail.size()) {
    return;
  }
  const AppendPlan plan = PlanAppend(tail, size);
  if (plan.offset < size && !TruncateFile(file, plan.offset)) return;
  WriteAt(file, plan.offset, (plan.line_end_first ? std::string(kLineEnd) : std::string()) + entry);
}

}  // namespace tevra
