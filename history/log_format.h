#ifndef TEVRA_HISTORY_LOG_FORMAT_H_
#define TEVRA_HISTORY_LOG_FORMAT_H_

// The usage log's text: what its entries are, how they are read from its
// bytes, and where and how a new one is written. The file itself (opened,
// locked, followed through an editor's save) is usage_log.h's.

#include <cstddef>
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

/// Reads the entries of a log given block by block: the words (runs of
/// characters above 32) that are numbers go into the list, and are counted;
/// other words are passed over. Nearly every entry is a short decimal number
/// on a line of its own: those are read with vector instructions where
/// there are any, else eight bytes at a time with no branch per digit;
/// anything else (signs, "$", long words, a word cut by a block's end)
/// takes the general way, with the same results.
class EntryScanner {
 public:
  /// Reads into *used, which must outlive the scanner.
  explicit EntryScanner(UsedIndexList* used) : used_(used) {}

  /// Reads the next block of the log, which holds no character 26; a word
  /// at its end may go on in the next.
  void Scan(std::string_view block);

  /// Ends the log: takes the word that ran to its end, finishes the list
  /// (see UsedIndexList::Finish) and returns the number of entries read,
  /// at most the largest 32-bit value.
  std::int32_t Finish();

 private:
  bool TakeShortNumber(const char** p);
  void Add(MaximIndex index);
  void Take(std::string_view word);
  void Carry(const char* from, const char* to);
  void TakeCarried();

  UsedIndexList* used_;
  std::int64_t counted_ = 0;
  bool carrying_ = false;
  std::string carried_;  // the start of a word that runs into the next block
};

/// The log's last bytes that may hold an end mark where appending starts.
constexpr std::size_t kEndMarkWindow = 128;

/// The last bytes of a log that PlanAppend looks at: the window, and the
/// byte before it, which tells whether an entry there would run on.
constexpr std::size_t kAppendTail = kEndMarkWindow + 1;

/// Where an append to a log writes, worked out from the log's last bytes.
struct AppendPlan {
  std::uint64_t offset = 0;     // where writing starts; the rest is dropped
  bool line_end_first = false;  // the entry before would run into the new one
};

/// Plans an append to a log of size bytes whose last bytes are tail (at most
/// kAppendTail of them): writing starts at the first character 26 among the
/// last kEndMarkWindow bytes, or at the end; a CR LF goes first when the
/// character before that point is above 32.
AppendPlan PlanAppend(std::string_view tail, std::uint64_t size);

/// The text of the entry k: its decimal digits and CR LF, after a CR LF
/// when line_end_first is set.
std::string LogEntryText(MaximIndex k, bool line_end_first);

}  // namespace tevra

#endif  // TEVRA_HISTORY_LOG_FORMAT_H_
