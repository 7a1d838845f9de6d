// Runs the whole program in-process on arbitrary maxims, include file and
// usage log, with a fixed clock and draw, and checks what every run must
// show: the right console lines, header, maxim and footer in that order,
// a free maxim unless all were used, and a log that gains one entry or
// starts afresh with one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/run.h"
#include "history/log_format.h"
#include "history/reference_log_test_util.h"
#include "history/usage_log.h"
#include "maxims/separator_lines_test_util.h"
#include "system/fixed_clock_test_util.h"
#include "testing/files.h"
#include "testing/fuzz_support.h"
#include "text/line_reader.h"

namespace tevra {
namespace {

// The last valid entry of a log, as the reader sees it.
std::int32_t LastEntry(const std::string& log) {
  const std::vector<MaximIndex> entries = ReferenceLogEntries(log);
  return entries.empty() ? 0 : entries.back();
}

}  // namespace
}  // namespace tevra

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tevra;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view maxims = FuzzPart(input, 0);
  const std::string_view include = FuzzPart(input, 1);
  const std::string_view log = FuzzPart(input, 2);
  const std::string_view flags = FuzzPart(input, 3);
  const bool log_on = flags.empty() || (flags[0] & 1) != 0;
  std::uint64_t seed = 0;
  if (!flags.empty()) std::memcpy(&seed, flags.data(), std::min(flags.size(), sizeof seed));

  const std::string& dir = FuzzDirectory();
  WriteFileBytes(dir + "/maxims", maxims);
  WriteFileBytes(dir + "/include", include);
  WriteFileBytes(dir + "/tevra.log", log);
  WriteFileBytes(dir + "/tevra.cfg", "# fuzz\r\n" + dir + "/\r\n" + dir + "/maxims\r\n" + dir +
                                         "/out\r\n" + (log_on ? "1" : "0") + "\r\n@" + dir +
                                         "/include\r\nF$V$W\r\n");
  // The log is closed before the run, which takes it in turn.
  const UsageHistory before = UsageLog().LoadUsageLog(dir + "/tevra.log", {});
  const UsedIndexList& used = before.UsedIndices;
  const std::int32_t UsedCount = before.UsedCount;

  std::string console;
  TextSink console_sink = TextSink::InMemory(&console);
  RunEnvironment environment;
  environment.config_path = std::filesystem::path(dir + "/tevra.cfg").native();
  environment.clock = FixedClock;
  environment.seed = seed;
  environment.console = &console_sink;
  FUZZ_CHECK(Run(environment) == 0);

  const std::int32_t count = CountSeparatorLines(PastByteOrderMark(maxims));
  bool AllUsed = log_on && count > 0;
  for (std::int32_t i = 1; AllUsed && i <= count; ++i) AllUsed = used.Holds(i);
  std::string expected = CrLfLines({std::string(kBanner), CountMessage(count)});
  if (log_on) expected += UsedCountsMessage(UsedCount, count) + "\r\n";
  if (AllUsed) expected += std::string(kAllUsedMessage) + "\r\n";
  FUZZ_CHECK(console.compare(0, expected.size(), expected) == 0);
  const std::string shown = console.substr(expected.size());  // the maxim, then the footer's line
  FUZZ_CHECK(shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0);
  const std::string maxim = shown.substr(0, shown.size() - 2);

  const std::string_view text_of_include = PastByteOrderMark(include);
  const std::string header(text_of_include.substr(0, text_of_include.find('\x1A')));
  FUZZ_CHECK(ReadFileBytes(dir + "/out") == header + maxim + "FTevra v. 2.9\r\n");

  const std::string new_log = ReadFileBytes(dir + "/tevra.log");
  if (!log_on) {
    FUZZ_CHECK(new_log == log);
    return 0;
  }
  const std::int32_t chosen = LastEntry(new_log);
  if (AllUsed) {
    FUZZ_CHECK(new_log == std::to_string(chosen) + "\r\n");
    FUZZ_CHECK(chosen >= 1 && chosen <= count);
    return 0;
  }
  const std::size_t mark = log.find('\x1A');
  if (mark != std::string_view::npos && mark + kEndMarkWindow < log.size())
    return 0;  // appended unseen
  FUZZ_CHECK(!used.Holds(chosen));
  if (count > 0) FUZZ_CHECK(chosen >= 1 && chosen <= count);
  FUZZ_CHECK(UsageLog().LoadUsageLog(dir + "/tevra.log", {}).UsedCount == UsedCount + 1);
  return 0;
}
