#include "history/selection.h"

#include <limits>
#include <random>

namespace tevra {

MaximIndex DrawIndex(std::int32_t MaximCount, std::uint64_t seed) {
  if (MaximCount <= 1) return 1;
  std::mt19937_64 generator(seed);
  // Rejecting the top of the range keeps every index equally likely.
  const auto range = static_cast<std::uint64_t>(MaximCount);
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t value = generator();
  while (value >= limit) value = generator();
  return static_cast<MaximIndex>(1 + value % range);
}

Pick StepPastUsed(MaximIndex draw, std::int32_t MaximCount, const UsedIndexList& UsedIndices) {
  // A draw among the maxims, the usual case: the stepping tries the draw up
  // to MaximCount, then 1 up to the draw, which the list answers a word of
  // indices at a time.
  if (draw >= 1 && draw <= MaximCount) {
    if (auto free = UsedIndices.FirstFree(draw, MaximCount)) return {*free, false};
    if (auto free = UsedIndices.FirstFree(1, draw - 1)) return {*free, false};
    return {draw, true};
  }
  constexpr MaximIndex kLast = std::numeric_limits<MaximIndex>::max();
  MaximIndex r = draw;
  for (std::int32_t tries = 1;; ++tries) {
    if (!UsedIndices.Holds(r)) return {r, false};
    // Wrapping before the increment gives the same index as incrementing and
    // then subtracting MaximCount, without passing the largest 32-bit value.
    if (MaximCount > 0 && r >= MaximCount) {
      r = r - MaximCount + 1;
    } else if (r < kLast) {
      ++r;
    } else {
      return {r, false};  // no index above this one exists
    }
    if (tries >= MaximCount && MaximCount > 0) return {r, true};
  }
}

Pick PickMaxim(std::int32_t MaximCount, const UsedIndexList& UsedIndices, std::uint64_t seed) {
  return StepPastUsed(DrawIndex(MaximCount, seed), MaximCount, UsedIndices);
}

}  // namespace tevra
