#ifndef TEVRA_HISTORY_USED_INDEX_LIST_H_
#define TEVRA_HISTORY_USED_INDEX_LIST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "maxims/maxim_index.h"

namespace tevra {

/// The maxim indices read from the usage log, asked only whether it holds a
/// given index. Small positive indices, the usual ones, are kept as bits;
/// the rest in a vector sorted when filling is done, so that memory stays a
/// few bytes per entry whatever values the log holds.
class UsedIndexList {
 public:
  /// Puts index into the list. Duplicates and any 32-bit value are fine.
  void Add(MaximIndex index);

  /// Ends the filling; Holds may be asked from then on, until the next Add.
  void Finish();

  /// True when the list, finished, holds index.
  bool Holds(MaximIndex index) const;

  /// Empties the list and gives back its memory.
  void Release() { *this = UsedIndexList(); }

  /// The memory the list has taken, in bytes.
  std::size_t BytesHeld() const;

 private:
  std::vector<std::uint64_t> bits_;  // bit i set: index i is held
  std::vector<MaximIndex> others_;   // held indices outside the bits
  std::int64_t added_ = 0;
  bool finished_ = true;
};

}  // namespace tevra

#endif  // TEVRA_HISTORY_USED_INDEX_LIST_H_
