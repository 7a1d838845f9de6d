#ifndef TEVRA_HISTORY_USED_INDEX_LIST_H_
#define TEVRA_HISTORY_USED_INDEX_LIST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "maxims/maxim_index.h"

namespace tevra {

/// The maxim indices read from the usage log, asked only whether it holds a
/// given index. Small indices, the usual ones, are kept as bits;
/// the rest in a vector sorted when filling is done, so that memory stays a
/// few bytes per entry whatever values the log holds.
class UsedIndexList {
 public:
  /// Puts index into the list. Duplicates and any 32-bit value are fine.
  void Add(MaximIndex index) { AddAll(&index, 1); }

  /// Puts the first n of indices into the list, as Add does one by one.
  void AddAll(const MaximIndex* indices, std::size_t n) {
    // Counted once, and the bits kept at hand: values in memory that every
    // bit written might change would be read again for each index. The
    // usual case, an index the bits already cover, costs one test.
    added_ += static_cast<std::int64_t>(n);
    std::uint64_t* bits = bits_.data();
    std::uint32_t covered = covered_;
    for (std::size_t i = 0; i < n; ++i) {
      const auto position = static_cast<std::uint32_t>(indices[i]);
      if (position < covered) {
        bits[position / 64] |= std::uint64_t{1} << (position % 64);
      } else {
        AddBeyondTheBits(indices[i]);
        bits = bits_.data();
        covered = covered_;
      }
    }
  }

  /// Ends the filling; Holds may be asked from then on, until the next Add.
  void Finish();

  /// True when the list, finished, holds index.
  bool Holds(MaximIndex index) const;

  /// The first index from first to last (both included) that the finished
  /// list does not hold, or nothing when it holds them all. Runs of held
  /// indices are passed 64 at a time.
  std::optional<MaximIndex> FirstFree(MaximIndex first, MaximIndex last) const;

  /// The memory the list has taken, in bytes.
  std::size_t BytesHeld() const;

 private:
  void AddBeyondTheBits(MaximIndex index);

  std::vector<std::uint64_t> bits_;  // bit i set: index i is held
  std::uint32_t covered_ = 0;        // the indices below it have a bit
  std::vector<MaximIndex> others_;   // held indices outside the bits
  std::int64_t added_ = 0;
  bool finished_ = true;
};

}  // namespace tevra

#endif  // TEVRA_HISTORY_USED_INDEX_LIST_H_
