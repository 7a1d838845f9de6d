#include "history/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace tevra {
namespace {

UsedIndexList ListOf(const std::vector<MaximIndex>& indices) {
  UsedIndexList list;
  for (MaximIndex index : indices) list.Add(index);
  list.Finish();
  return list;
}

TEST(SelectionTest, StepsPastUsedIndices) {
  const struct {
    MaximIndex draw;
    std::int32_t MaximCount;
    std::vector<MaximIndex> used;
    MaximIndex chosen;
    bool AllUsed;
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
    const Pick pick = StepPastUsed(c.draw, c.MaximCount, ListOf(c.used));
    EXPECT_EQ(pick.ChosenIndex, c.chosen) << "draw " << c.draw << " count " << c.MaximCount;
    EXPECT_EQ(pick.AllUsed, c.AllUsed) << "draw " << c.draw << " count " << c.MaximCount;
  }
}

// The stepping as the rule says it, one index at a time.
Pick StepOneByOne(MaximIndex draw, std::int32_t count, const std::set<MaximIndex>& used) {
  MaximIndex r = draw;
  for (std::int32_t tries = 1; tries <= count; ++tries) {
    if (used.count(r) == 0) return {r, false};
    r = r == count ? 1 : r + 1;
  }
  return {r, true};
}

TEST(SelectionTest, SteppingByWordsIsSteppingOneByOne) {
  std::mt19937 random(31);
  for (int round = 0; round < 2000; ++round) {
    const auto count = static_cast<std::int32_t>(1 + random() % 300);
    std::set<MaximIndex> used;
    std::vector<MaximIndex> entries;
    const auto fill = random() % 101;  // percent of the maxims used
    for (MaximIndex i = 1; i <= count; ++i) {
      if (random() % 100 < fill) entries.push_back(i);
    }
    // Strays and huge values too, some added first so that they stay apart
    // from the bits.
    for (MaximIndex stray : {-5, 0, 2000000000, count + 1}) {
      if (random() % 2 == 0) entries.insert(entries.begin(), stray);
    }
    std::shuffle(entries.begin(), entries.end(), random);
    UsedIndexList list = ListOf(entries);
    used.insert(entries.begin(), entries.end());
    const auto draw = static_cast<MaximIndex>(1 + random() % static_cast<unsigned>(count));
    const Pick fast = StepPastUsed(draw, count, list);
    const Pick plain = StepOneByOne(draw, count, used);
    ASSERT_EQ(fast.ChosenIndex, plain.ChosenIndex) << "round " << round;
    ASSERT_EQ(fast.AllUsed, plain.AllUsed) << "round " << round;
  }
}

TEST(SelectionTest, StepsAtTheTopOfThe32BitRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Pick wrapped = StepPastUsed(kMax, kMax, ListOf({kMax}));
  EXPECT_EQ(wrapped.ChosenIndex, 1);
  EXPECT_FALSE(wrapped.AllUsed);
  const Pick top = StepPastUsed(kMax - 1, 0, ListOf({kMax - 1, kMax}));
  EXPECT_EQ(top.ChosenIndex, kMax);
  EXPECT_FALSE(top.AllUsed);
}

// The draw is the generator's first output taken modulo the count, plus 1.
// mt19937_64's sequence is fixed by the C++ standard, so these hold on every
// system: for seed 0 it starts 2947667278772165694, for seed 42
// 13930160852258120406, for seed 99 8015931446409328671.
TEST(SelectionTest, DrawsFromTheStandardGenerator) {
  const struct {
    std::int32_t count;
    std::uint64_t seed;
    MaximIndex draw;
  } cases[] = {
      {0, 7, 1},
      {1, 7, 1},
      {5, 0, 5},
      {100, 42, 7},
      {2, 99, 2},
      {4, 99, 4},
      {std::numeric_limits<std::int32_t>::max(), 0, 487738315},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawIndex(c.count, c.seed), c.draw) << c.count << " " << c.seed;
  }
}

TEST(SelectionTest, FirstNumberIsTheStandardGenerators) {
  std::vector<std::uint64_t> seeds = {std::numeric_limits<std::uint64_t>::max(),
                                      std::uint64_t{1} << 63, std::uint64_t{1} << 31};
  std::mt19937_64 random(35);
  for (int i = 0; i < 1000; ++i) seeds.push_back(i % 2 == 0 ? random() : std::uint64_t(i));
  for (const std::uint64_t seed : seeds) {
    EXPECT_EQ(FirstOfStandardGenerator(seed), std::mt19937_64(seed)()) << seed;
  }
}

TEST(SelectionTest, DrawIsUniformOverAllIndices) {
  std::vector<int> seen(5 + 1);
  for (std::uint64_t seed = 0; seed < 5000; ++seed) {
    const MaximIndex index = DrawIndex(5, seed);
    ASSERT_GE(index, 1);
    ASSERT_LE(index, 5);
    ++seen[static_cast<std::size_t>(index)];
  }
  for (int index = 1; index <= 5; ++index) {
    EXPECT_GT(seen[static_cast<std::size_t>(index)], 850) << index;  // 1000 expected
    EXPECT_LT(seen[static_cast<std::size_t>(index)], 1150) << index;
  }
}

TEST(SelectionTest, PickMaximDrawsThenSteps) {
  const Pick free = PickMaxim(4, ListOf({1, 2, 3}), 42);  // draws 3
  EXPECT_EQ(free.ChosenIndex, 4);
  EXPECT_FALSE(free.AllUsed);
  const Pick all = PickMaxim(2, ListOf({1, 2}), 99);  // draws 2, all used
  EXPECT_EQ(all.ChosenIndex, 2);
  EXPECT_TRUE(all.AllUsed);
}

}  // namespace
}  // namespace tevra
