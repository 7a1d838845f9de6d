#include "history/used_index_list.h"

#include <algorithm>
#include <cassert>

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

void UsedIndexList::Add(MaximIndex index) {
  ++added_;
  if (index > 0 && (index < kMinimumBits || index < added_ * kBitsPerEntry)) {
    if (Word(index) >= bits_.size()) bits_.resize(Word(index) + 1);
    bits_[Word(index)] |= Bit(index);
  } else {
    others_.push_back(index);
    finished_ = false;
  }
}

void UsedIndexList::Finish() {
  std::sort(others_.begin(), others_.end());
  others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
  finished_ = true;
}

bool UsedIndexList::Holds(MaximIndex index) const {
  assert(finished_);
  if (index > 0 && Word(index) < bits_.size() && (bits_[Word(index)] & Bit(index)) != 0) {
    return true;
  }
  return std::binary_search(others_.begin(), others_.end(), index);
}

std::size_t UsedIndexList::BytesHeld() const {
  return bits_.capacity() * sizeof(std::uint64_t) + others_.capacity() * sizeof(MaximIndex);
}

}  // namespace tevra
