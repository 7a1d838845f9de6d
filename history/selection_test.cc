#include "history/selection.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tevra {
namespace {

UsedIndexList ListOf(const std::vector<std::int32_t>& indices) {
  UsedIndexList list;
  for (std::int32_t index : indices) AddUsedIndex(index, &list);
  FinishUsedIndices(&list);
  return list;
}

TEST(SelectionTest, StepsPastUsedIndices) {
  const struct {
    std::int32_t draw;
    std::int32_t count;
    std::vector<std::int32_t> used;
    std::int32_t chosen;
    bool all_used;
  } cases[] = {
      {3, 5, {}, 3, false},
      {5, 5, {}, 5, false},
      {1, 1, {}, 1, false},
      {1, 1, {1}, 1, true},
      {3, 5, {3, 4}, 5, false},
      {4, 5, {4, 5}, 1, false},        // wraps from the last to 1
      {1, 5, {1, 2, 3, 4}, 5, false},  // the last one tried is free
      {3, 5, {2, 3, 4, 5}, 1, false},
      {3, 5, {1, 2, 3, 4, 5}, 3, true},  // all used: the draw again
      {2, 3, {1, 2, 3, 2, 2, -1, 0, 99}, 2, true},
      {2, 5, {2, 2, 9, -4}, 3, false},  // duplicates and strays change nothing
      {1, 0, {}, 1, false},
      {1, 0, {1, 2, 3, 5}, 4, false},  // no maxims: upward, never all used
  };
  for (const auto& c : cases) {
    bool all_used = false;
    EXPECT_EQ(StepPastUsed(c.draw, c.count, ListOf(c.used), &all_used), c.chosen)
        << "draw " << c.draw << " count " << c.count;
    EXPECT_EQ(all_used, c.all_used) << "draw " << c.draw << " count " << c.count;
  }
}

TEST(SelectionTest, StepsAtTheTopOfThe32BitRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  bool all_used = false;
  EXPECT_EQ(StepPastUsed(kMax, kMax, ListOf({kMax}), &all_used), 1);
  EXPECT_FALSE(all_used);
  EXPECT_EQ(StepPastUsed(kMax - 1, 0, ListOf({kMax - 1, kMax}), &all_used), kMax);
  EXPECT_FALSE(all_used);
}

TEST(SelectionTest, DrawIsUniformOverAllIndices) {
  EXPECT_EQ(DrawIndex(0, 7), 1);
  EXPECT_EQ(DrawIndex(1, 7), 1);
  EXPECT_EQ(DrawIndex(100, 42), DrawIndex(100, 42));
  std::vector<int> seen(5 + 1);
  for (std::uint64_t seed = 0; seed < 5000; ++seed) {
    std::int32_t index = DrawIndex(5, seed);
    ASSERT_GE(index, 1);
    ASSERT_LE(index, 5);
    ++seen[static_cast<std::size_t>(index)];
  }
  for (int index = 1; index <= 5; ++index) {
    EXPECT_GT(seen[static_cast<std::size_t>(index)], 850) << index;  // 1000 expected
    EXPECT_LT(seen[static_cast<std::size_t>(index)], 1150) << index;
  }
  std::int32_t big = DrawIndex(std::numeric_limits<std::int32_t>::max(), 3);
  EXPECT_GE(big, 1);
}

TEST(SelectionTest, PickMaximDrawsThenSteps) {
  bool all_used = false;
  EXPECT_EQ(PickMaxim(4, ListOf({1, 2, 3}), &all_used, 99), 4);
  EXPECT_FALSE(all_used);
  EXPECT_EQ(PickMaxim(2, ListOf({1, 2}), &all_used, 99), DrawIndex(2, 99));
  EXPECT_TRUE(all_used);
}

}  // namespace
}  // namespace tevra
