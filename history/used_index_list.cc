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

// Doubling stops at the floor, beyond which the bits grow only as needed.
constexpr std::size_t kMostWords = static_cast<std::size_t>(kMinimumBits) / 64;

// Past every positive 32-bit index.
constexpr std::size_t kIndexLimit = std::size_t{1} << 31;

std::size_t Word(MaximIndex index) { return static_cast<std::size_t>(index) / 64; }

std::uint64_t Bit(MaximIndex index) {
  return std::uint64_t{1} << (static_cast<std::uint32_t>(index) % 64);
}

}  // namespace

// The bits grow by doubling, up to what the rule above allows, so that
// most indices find their bit already there.
void UsedIndexList::AddBeyondTheBits(MaximIndex index) {
  if (index >= 0 && (index < kMinimumBits || index < added_ * kBitsPerEntry)) {
    bits_.resize(std::max(Word(index) + 1, std::min(bits_.size() * 2, kMostWords)));
    covered_ = static_cast<std::uint32_t>(std::min<std::size_t>(bits_.size() * 64, kIndexLimit));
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
  if (index >= 0 && Word(index) < bits_.size() && (bits_[Word(index)] & Bit(index)) != 0) {
    return true;
  }
  return std::binary_search(others_.begin(), others_.end(), index);
}

std::optional<MaximIndex> UsedIndexList::FirstFree(MaximIndex first, MaximIndex last) const {
  std::int64_t index = first;
  while (index <= last) {
    // Within the bits, the next clear bit of the word, else the next word.
    if (index >= 0 && Word(static_cast<MaximIndex>(index)) < bits_.size()) {
      const std::size_t word = Word(static_cast<MaximIndex>(index));
      const std::uint64_t clear = ~bits_[word] & (~std::uint64_t{0} << (index % 64));
      if (clear == 0) {
        index = static_cast<std::int64_t>(word + 1) * 64;
        continue;
      }
      std::uint64_t below = clear & (~clear + 1);
      int bit = 0;
      while (below > 1) {
        below >>= 1;
        ++bit;
      }
      index = static_cast<std::int64_t>(word) * 64 + bit;
      if (index > last) break;
    }
    const auto candidate = static_cast<MaximIndex>(index);
    if (!std::binary_search(others_.begin(), others_.end(), candidate)) return candidate;
    ++index;
  }
  return std::nullopt;
}

std::size_t UsedIndexList::BytesHeld() const {
  return bits_.capacity() * sizeof(std::uint64_t) + others_.capacity() * sizeof(MaximIndex);
}

}  // namespace tevra
