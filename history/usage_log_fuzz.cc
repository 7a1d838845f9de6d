// Parses arbitrary log entries and logs, and appends to arbitrary logs:
// every append adds exactly one readable entry, and a restart leaves one.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/log_format.h"
#include "history/reference_log_test_util.h"
#include "history/usage_log.h"
#include "testing/files.h"
#include "testing/fuzz_support.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// Compares a decimal entry with the C library's reading of it; other
// entries are left to the unit tests.
void CheckAgainstStrtoll(std::string_view entry) {
  const std::optional<std::int32_t> value = ParseLogEntry(entry);
  std::size_t digits = !entry.empty() && (entry[0] == '+' || entry[0] == '-') ? 1 : 0;
  if (digits == entry.size()) return;
  for (std::size_t i = digits; i < entry.size(); ++i) {
    if (entry[i] < '0' || entry[i] > '9') return;
  }
  const std::string text(entry);
  errno = 0;
  const long long expected = std::strtoll(text.c_str(), nullptr, 10);
  const bool fits = errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX;
  FUZZ_CHECK(fits == value.has_value());
  if (fits) FUZZ_CHECK(*value == expected);
}

}  // namespace
}  // namespace tevra

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view log = FuzzPart(input, 0);
  const std::string_view pick = FuzzPart(input, 1);
  std::int32_t k = 1;
  if (pick.size() >= 4) std::memcpy(&k, pick.data(), sizeof k);

  for (const LogWord& word : ReferenceLogWords(log)) CheckAgainstStrtoll(word.text);
  const std::vector<MaximIndex> entries = ReferenceLogEntries(log);
  const auto words = static_cast<std::int32_t>(entries.size());
  const std::set<MaximIndex> expected(entries.begin(), entries.end());

  const std::size_t keep = std::min(log.size(), kAppendTail);
  const AppendPlan plan = PlanAppend(log.substr(log.size() - keep), log.size());
  FUZZ_CHECK(plan.offset <= log.size());
  FUZZ_CHECK(plan.offset + kEndMarkWindow >= log.size());

  const std::string path = FuzzDirectory() + "/tevra.log";
  WriteFileBytes(path, log);
  UsageHistory read;
  {
    UsageLog open_log;
    read = open_log.LoadUsageLog(path, {});
    open_log.AppendUsageLog(k, false);
  }
  const UsedIndexList& before = read.UsedIndices;
  const std::int32_t count_before = read.UsedCount;
  UsageLog open_log;
  const UsageHistory reread = open_log.LoadUsageLog(path, {});
  const UsedIndexList& after = reread.UsedIndices;
  const std::int32_t count_after = reread.UsedCount;
  FUZZ_CHECK(count_before == words);  // the fast reading counts as the word by word one
  for (const MaximIndex index : expected) {
    FUZZ_CHECK(before.Holds(index));
    if (index < INT32_MAX) FUZZ_CHECK(before.Holds(index + 1) == (expected.count(index + 1) == 1));
  }
  // Entries after an end mark that lies before the log's last bytes are
  // never read, so an append there can't be seen.
  const std::size_t mark = log.find('\x1A');
  if (mark == std::string_view::npos || mark + kEndMarkWindow >= log.size()) {
    FUZZ_CHECK(count_after == count_before + 1);
    FUZZ_CHECK(after.Holds(k));
    const std::string bytes = ReadFileBytes(path);
    FUZZ_CHECK(bytes.size() >= plan.offset);
    FUZZ_CHECK(bytes.compare(0, plan.offset, log.substr(0, plan.offset)) == 0);
  }
  open_log.AppendUsageLog(k, true);
  FUZZ_CHECK(ReadFileBytes(path) == std::to_string(k) + "\r\n");
  return 0;
}
