/*
 * Feeds index lists to a UsedIndexList, finishes it, then asks what it holds and how many bytes it
 * took. The values are picked to land in both of its stores, the bits and the sorted vector.
 */
#include "history/used_index_list.h"

#include <gtest/gtest.h>

#include <limits>

namespace tevra {
namespace {

TEST(UsedIndexListTest, HoldsExactlyWhatWasAdded) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  UsedIndexList list;
  // 1 << 20 comes sixth, when 6 * 64 = 384 is too low a limit, so it goes to the vector; one less
  // still gets a bit.
  for (std::int32_t index :
       {5, 1, 5, 64, 63, 1 << 20, (1 << 20) - 1, kMax, -3, 0, kMin, 70000000}) {
    list.Add(index);
  }
  list.Finish();
  for (std::int32_t index : {1, 5, 63, 64, (1 << 20) - 1, 1 << 20, kMax, -3, 0, kMin, 70000000}) {
    EXPECT_TRUE(list.Holds(index)) << index;
  }
  for (std::int32_t index : {2, 4, 6, 62, 65, (1 << 20) + 1, kMax - 1, -2, kMin + 1, 69999999}) {
    EXPECT_FALSE(list.Holds(index)) << index;
  }
}

TEST(UsedIndexListTest, StaysSmallForDenseAndForSparseLogs) {
  UsedIndexList dense;
  for (std::int32_t index = 1; index <= 1000000; ++index) dense.Add(index);
  dense.Finish();
  EXPECT_LE(dense.BytesHeld(), 1000000u / 8 * 2 + 1024);

  UsedIndexList sparse;
  for (std::int32_t i = 1; i <= 1000; ++i) sparse.Add(i * 2000000);
  sparse.Finish();
  // All values lie past i * 64, so they go to the vector, whose growth may double 4,000 bytes.
  EXPECT_LE(sparse.BytesHeld(), (std::size_t{1} << 20) / 8 + std::size_t{1000} * 4 * 2);
  for (std::int32_t i = 1; i <= 1000; ++i) EXPECT_TRUE(sparse.Holds(i * 2000000));
}

}  // namespace
}  // namespace tevra
