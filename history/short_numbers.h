#ifndef TEVRA_HISTORY_SHORT_NUMBERS_H_
#define TEVRA_HISTORY_SHORT_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "history/used_index_list.h"

namespace tevra {

/// The bytes that ReadShortNumbers takes at a time.
constexpr std::size_t kShortNumbersWindow = 64;

/// What ReadShortNumbers read.
struct ShortNumbers {
  std::size_t bytes = 0;     // ending with a byte of 32 or less
  std::int64_t numbers = 0;  // the entries among them
};

/// Reads the usage log entries at the start of text that are decimal numbers
/// of one to eight digits, each ended by a byte of 32 or less, 64 bytes at a
/// time, and adds each to *used. text must start with a byte of 32 or less
/// or just after one, and the 8 bytes before it must be readable. Stops
/// before the first 64 bytes that hold anything else (another character, a
/// longer word, no such byte), and where fewer than 64 bytes are left.
/// Reads nothing where HasAvx2 (system/processor.h) is false and for text
/// shorter than kVectorsFrom.
ShortNumbers ReadShortNumbers(std::string_view text, UsedIndexList* used);

}  // namespace tevra

#endif  // TEVRA_HISTORY_SHORT_NUMBERS_H_
