#ifndef TEVRA_HISTORY_SELECTION_H_
#define TEVRA_HISTORY_SELECTION_H_

#include <cstdint>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"

namespace tevra {

/// Returns an index drawn uniformly from 1 to MaximCount by a generator
/// seeded with seed (1 when MaximCount is 0 or 1).
MaximIndex DrawIndex(std::int32_t MaximCount, std::uint64_t seed);

/// Steps upward from draw, wrapping from MaximCount to 1, past the indices
/// that UsedIndices holds, trying at most MaximCount of them, and returns the
/// first free one. When all were held, sets *AllUsed and returns draw. With
/// MaximCount 0 it steps upward without wrapping until an index is free.
MaximIndex StepPastUsed(MaximIndex draw, std::int32_t MaximCount, const UsedIndexList& UsedIndices,
                        bool* AllUsed);

/// Chooses the run's maxim among MaximCount: a draw from seed, then the
/// stepping past UsedIndices; sets *AllUsed when every maxim has been used.
MaximIndex PickMaxim(std::int32_t MaximCount, const UsedIndexList& UsedIndices, bool* AllUsed,
                     std::uint64_t seed);

}  // namespace tevra

#endif  // TEVRA_HISTORY_SELECTION_H_
