#ifndef TEVRA_HISTORY_USED_INDEX_LIST_H_
#define TEVRA_HISTORY_USED_INDEX_LIST_H_

#include <cstdint>
#include <vector>

namespace tevra {

/// The position of a maxim in the maxims file, counting from 1.
using MaximIndex = std::int32_t;

/// The maxim indices read from the usage log, asked only whether it holds a
/// given index. Small positive indices, the usual ones, are kept as bits;
/// the rest in a vector sorted once filling is done, so that memory stays a
/// few bytes per entry whatever values the log holds.
struct UsedIndexList {
  std::vector<std::uint64_t> bits;  // bit i set: index i is held
  std::vector<MaximIndex> others;   // held indices outside the bits
  std::int64_t added = 0;
};

/// Puts index into *list. Duplicates and any 32-bit value are fine.
void AddUsedIndex(MaximIndex index, UsedIndexList* list);

/// Ends the filling of *list, after which HoldsIndex may be asked.
void FinishUsedIndices(UsedIndexList* list);

/// True when list, filled and finished, holds index.
bool HoldsIndex(const UsedIndexList& list, MaximIndex index);

/// Empties *list and gives back its memory.
void ReleaseUsedIndices(UsedIndexList* list);

}  // namespace tevra

#endif  // TEVRA_HISTORY_USED_INDEX_LIST_H_
