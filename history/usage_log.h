#ifndef TEVRA_HISTORY_USAGE_LOG_H_
#define TEVRA_HISTORY_USAGE_LOG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"

namespace tevra {

/// Returns the value of a log entry: "+" or "-" and decimal digits, or "$" and
/// hexadecimal digits, fitting in 32 bits; nothing for any other text.
std::optional<MaximIndex> ParseLogEntry(std::string_view entry);

/// Reads the usage log at path into *UsedIndices (finished, ready to be
/// asked) and its number of valid entries into *UsedCount. Creates an empty
/// log when none exists; a log that can't be read, or created, reads as empty.
void LoadUsageLog(const std::string& path, UsedIndexList* UsedIndices, std::int32_t* UsedCount);

/// Where an append to a log writes, worked out from the log's last bytes.
struct AppendPlan {
  std::uint64_t offset = 0;     // where writing starts; the rest is dropped
  bool line_end_first = false;  // the entry before would run into the new one
};

/// Plans an append to a log of size bytes whose last bytes are tail (at most
/// 129 of them): writing starts at the first character 26 among the last 128
/// bytes, or at the end; a CR LF goes first when the character before that
/// point is above 32.
AppendPlan PlanAppend(std::string_view tail, std::uint64_t size);

/// Adds k and CR LF to the end of the usage log at path as PlanAppend says,
/// or, when restart is set, replaces the log with that one entry. A log that
/// can't be opened, created or written is silently left as it is.
void AppendUsageLog(MaximIndex k, const std::string& path, bool restart);

}  // namespace tevra

#endif  // TEVRA_HISTORY_USAGE_LOG_H_
