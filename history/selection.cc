#include "history/selection.h"

#include <limits>
#include <memory>
#include <random>

namespace tevra {

// The first output depends on three words of the state: the seed, the word
// after it and the one half-way along, which the seeding makes in turn, one
// from the one before. The generator itself keeps 312 words (2.5 KB on the
// stack), makes them all and twists them all before its first output.
std::uint64_t FirstOfStandardGenerator(std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 6364136223846793005u;
  constexpr std::uint64_t kHalfWay = 156;
  constexpr std::uint64_t kLowerBits = (std::uint64_t{1} << 31) - 1;
  std::uint64_t word = seed;
  std::uint64_t second = 0;
  for (std::uint64_t i = 1; i <= kHalfWay; ++i) {
    word = kMultiplier * (word ^ (word >> 62)) + i;
    if (i == 1) second = word;
  }
  const std::uint64_t joined = (seed & ~kLowerBits) | (second & kLowerBits);
  std::uint64_t value = word ^ (joined >> 1) ^ ((joined & 1) != 0 ? 0xB5026F5AA96619E9u : 0);
  value ^= (value >> 29) & 0x5555555555555555u;
  value ^= (value << 17) & 0x71D67FFFEDA60000u;
  value ^= (value << 37) & 0xFFF7EEE000000000u;
  return value ^ (value >> 43);
}

MaximIndex DrawIndex(std::int32_t MaximCount, std::uint64_t seed) {
  if (MaximCount <= 1) return 1;
  // Rejecting the top of the range keeps every index equally likely.
  const auto range = static_cast<std::uint64_t>(MaximCount);
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t value = FirstOfStandardGenerator(seed);
  if (value >= limit) {
    // Hardly ever (less than once in 2^32 draws): the generator goes on.
    const auto generator = std::make_unique<std::mt19937_64>(seed);
    generator->discard(1);
    while (value >= limit) value = (*generator)();
  }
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
