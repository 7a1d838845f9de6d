#ifndef TEVRA_HISTORY_SELECTION_H_
#define TEVRA_HISTORY_SELECTION_H_

#include <cstdint>

#include "history/used_index_list.h"

namespace tevra {

/// Returns an index drawn uniformly from 1 to count by a generator seeded
/// with seed (1 when count is 0).
MaximIndex DrawIndex(std::int32_t count, std::uint64_t seed);

/// Steps upward from draw, wrapping from count to 1, past the indices that
/// used holds, trying at most count of them, and returns the first free one.
/// When all count were held, sets *all_used and returns draw. With count 0
/// it steps upward without wrapping until an index is free.
MaximIndex StepPastUsed(MaximIndex draw, std::int32_t count, const UsedIndexList& used,
                        bool* all_used);

/// Chooses the run's maxim among MaximCount: a draw from seed, then the
/// stepping past UsedIndices; sets *AllUsed when every maxim has been used.
MaximIndex PickMaxim(std::int32_t MaximCount, const UsedIndexList& UsedIndices, bool* AllUsed,
                     std::uint64_t seed);

}  // namespace tevra

#endif  // TEVRA_HISTORY_SELECTION_H_
