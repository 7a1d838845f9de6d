#include "history/usage_log.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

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

void CreateEmptyLog(const std::string& path) {
  // Appending creates the file without ever truncating one that appeared
  // meanwhile.
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) std::fclose(file);
}

void RewriteLog(const std::string& path, const std::string& entry) {
  if (IsDirectory(path)) return;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fclose(file);
}

bool Seek(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
         std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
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

void LoadUsageLog(const std::string& path, UsedIndexList* UsedIndices, std::int32_t* UsedCount) {
  *UsedCount = 0;
  if (!IsUsablePath(path)) return;
  File file;
  if (OpenForReading(path, &file) == OpenStatus::kMissing) CreateEmptyLog(path);
  LineReader reader(file.get());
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

void AppendUsageLog(MaximIndex k, const std::string& path, bool restart) {
  if (!IsUsablePath(path)) return;
  const std::string entry = std::to_string(k) + std::string(kLineEnd);
  if (restart) {
    RewriteLog(path, entry);
    return;
  }
  if (IsDirectory(path)) return;
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) return;
  // Opening for update, not for appending, so that a missing log stays
  // missing and writing can start before a trailing end mark.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return;
  std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndMarkWindow + 1)),
                   '\0');
  if (!Seek(file, size - tail.size()) ||
      std::fread(tail.data(), 1, tail.size(), file) != tail.size()) {
    std::fclose(file);
    return;
  }
  const AppendPlan plan = PlanAppend(tail, size);
  const std::string bytes = (plan.line_end_first ? std::string(kLineEnd) : std::string()) + entry;
  bool written =
      Seek(file, plan.offset) && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = std::fclose(file) == 0 && written;
  const std::uint64_t new_size = plan.offset + bytes.size();
  if (written && new_size < size) std::filesystem::resize_file(path, new_size, error);
}

}  // namespace tevra
