#ifndef TEVRA_HISTORY_SELECTION_H_
#define TEVRA_HISTORY_SELECTION_H_

#include <cstdint>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"

namespace tevra {

/// The maxim chosen for a run, and whether every maxim had been used.
struct Pick {
  MaximIndex ChosenIndex = 1;
  bool AllUsed = false;
};

/// Returns the first number that std::mt19937_64 seeded with seed gives.
std::uint64_t FirstOfStandardGenerator(std::uint64_t seed);

/// Returns an index drawn uniformly from 1 to MaximCount by a generator
/// seeded with seed (1 when MaximCount is 0 or 1).
MaximIndex DrawIndex(std::int32_t MaximCount, std::uint64_t seed);

/// Steps upward from draw, wrapping from MaximCount to 1, past the indices
/// that UsedIndices holds, trying at most MaximCount of them, and chooses the
/// first free one. When all were held, the choice is draw and AllUsed is
/// set. With MaximCount 0 it steps upward without wrapping until an index is
/// free.
Pick StepPastUsed(MaximIndex draw, std::int32_t MaximCount, const UsedIndexList& UsedIndices);

/// Chooses the run's maxim among MaximCount: a draw from seed, then the
/// stepping past UsedIndices (see StepPastUsed).
Pick PickMaxim(std::int32_t MaximCount, const UsedIndexList& UsedIndices, std::uint64_t seed);

}  // namespace tevra

#endif  // TEVRA_HISTORY_SELECTION_H_
