#include "history/used_index_list.h"

#include <algorithm>

namespace tevra {
namespace {

// The bits may cover up to this many indices per entry added (above a floor
// for small logs), which bounds them at 8 bytes per entry even when a log
// holds only a few huge values.
constexpr std::int64_t kBitsPerEntry = 64;
constexpr std::int64_t kMinimumBits = std::int64_t{1} << 20;

std::size_t Word(MaximIndex index) { return static_cast<std::size_t>(index) / 64; }

std::uint64_t Bit(MaximIndex index) {
  return std::uint64_t{1} << (static_cast<std::uint32_t>(index) % 64);
}

}  // namespace

void AddUsedIndex(MaximIndex index, UsedIndexList* list) {
  ++list->added;
  if (index > 0 && (index < kMinimumBits || index < list->added * kBitsPerEntry)) {
    if (Word(index) >= list->bits.size()) list->bits.resize(Word(index) + 1);
    list->bits[Word(index)] |= Bit(index);
  } else {
    list->others.push_back(index);
  }
}

void FinishUsedIndices(UsedIndexList* list) {
  std::sort(list->others.begin(), list->others.end());
  list->others.erase(std::unique(list->others.begin(), list->others.end()), list->others.end());
}

bool HoldsIndex(const UsedIndexList& list, MaximIndex index) {
  if (index > 0 && Word(index) < list.bits.size() && (list.bits[Word(index)] & Bit(index)) != 0) {
    return true;
  }
  return std::binary_search(list.others.begin(), list.others.end(), index);
}

void ReleaseUsedIndices(UsedIndexList* list) { *list = UsedIndexList(); }

}  // namespace tevra
