#include "history/usage_log.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "text/line_reader.h"
#include "text/text_sink.h"

namespace tevra {
namespace {

// The log's last bytes that may hold an end mark where appending starts.
constexpr std::size_t kEndMarkWindow = 128;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accumulates digits of base into a value no larger than limit.
std::optional<std::int64_t> ParseDigits(std::string_view digits, int base, std::int64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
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

std::string UsageLogPath(const Settings& settings) { return settings.LogDirectory + "tevra.log"; }

std::optional<std::int32_t> ParseLogEntry(std::string_view entry) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (entry.empty()) return std::nullopt;
  std::optional<std::int64_t> value;
  if (entry[0] == '$') {
    value = ParseDigits(entry.substr(1), 16, kMax);
  } else if (entry[0] == '-') {
    value = ParseDigits(entry.substr(1), 10, kMax + 1);
    if (value) value = -*value;
  } else {
    value = ParseDigits(entry.substr(entry[0] == '+' ? 1 : 0), 10, kMax);
  }
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

void LoadUsageLog(const Settings& settings, UsedIndexList* UsedIndices, std::int32_t* UsedCount) {
  *UsedCount = 0;
  const std::string path = UsageLogPath(settings);
  LineReader reader;
  if (OpenLineReader(path, &reader) == OpenStatus::kMissing) CreateEmptyLog(path);
  std::string word;
  bool cut = false;
  while (ReadWord(&reader, &word, &cut)) {
    std::optional<std::int32_t> index = cut ? std::nullopt : ParseLogEntry(word);
    if (!index) continue;
    AddUsedIndex(*index, UsedIndices);
    if (*UsedCount < std::numeric_limits<std::int32_t>::max()) ++*UsedCount;
  }
  FinishUsedIndices(UsedIndices);
}

AppendPlan PlanAppend(std::string_view tail, std::uint64_t size) {
  const std::string_view window =
      tail.substr(tail.size() > kEndMarkWindow ? tail.size() - kEndMarkWindow : 0);
  const std::size_t mark = window.find(kEndMark);
  const std::size_t start = mark == std::string_view::npos ? tail.size()
                                                            : tail.size() - window.size() + mark;
  AppendPlan plan;
  plan.offset = size - (tail.size() - start);
  plan.line_end_first = start > 0 && static_cast<unsigned char>(tail[start - 1]) > 32;
  return plan;
}

void AppendUsageLog(std::int32_t k, const Settings& settings, bool restart) {
  const std::string path = UsageLogPath(settings);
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
  std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndMarkWindow + 1)), '\0');
  if (!Seek(file, size - tail.size()) ||
      std::fread(tail.data(), 1, tail.size(), file) != tail.size()) {
    std::fclose(file);
    return;
  }
  const AppendPlan plan = PlanAppend(tail, size);
  const std::string bytes = (plan.line_end_first ? std::string(kLineEnd) : std::string()) + entry;
  bool written = Seek(file, plan.offset) &&
                 std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = std::fclose(file) == 0 && written;
  const std::uint64_t new_size = plan.offset + bytes.size();
  if (written && new_size < size) std::filesystem::resize_file(path, new_size, error);
}

}  // namespace tevra
