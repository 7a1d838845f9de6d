#include "history/short_numbers.h"

#include <cstring>

#include "system/processor.h"

#include <immintrin.h>

namespace tevra {
namespace {

// Windows of 64 bytes are read in chunks: first where each of their words
// ends, then the words four at a time, so that neither step waits on the
// other.
constexpr int kWindowsPerChunk = 16;
constexpr std::size_t kWindow = kShortNumbersWindow;

// One bit per byte of v: set where the byte is at most 32.
TEVRA_AVX2 std::uint32_t SeparatorBits(__m256i v) {
  const __m256i space = _mm256_set1_epi8(32);
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v)));
}

// One bit per byte of v: set where the byte is a decimal digit.
TEVRA_AVX2 std::uint32_t DigitBits(__m256i v) {
  const __m256i digit = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit)));
}

std::int64_t Load8(const char* p) {
  std::int64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Where the words of a chunk end: the offsets of the separators after them.
struct WordEnds {
  std::uint32_t end[kWindowsPerChunk * kWindow + 8];
  std::uint32_t count = 0;
};

// Notes where the words of the window at chunk + offset end, up to its last
// separator, and returns the bytes up to that one; 0, noting nothing, when
// the window holds no separator, a word of nine or more bytes or a byte
// that is neither digit nor separator.
TEVRA_AVX2 std::size_t NoteWindow(const char* chunk, std::uint32_t offset, WordEnds* words) {
  const char* window = chunk + offset;
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
  const std::uint64_t separators = SeparatorBits(low) | std::uint64_t{SeparatorBits(high)} << 32;
  const std::uint64_t digits = DigitBits(low) | std::uint64_t{DigitBits(high)} << 32;
  if (separators == 0) return 0;
  const int last = 63 - __builtin_clzll(separators);
  // The bytes up to the last separator (with last 63, 2 << 63 is 0: all).
  const std::uint64_t complete = (std::uint64_t{2} << last) - 1;
  const std::uint64_t in_words = ~separators & complete;
  // Bit i of nine_long is set when bytes i to i + 8 are all in words.
  std::uint64_t nine_long = in_words & (in_words >> 1);
  nine_long &= nine_long >> 2;
  nine_long &= nine_long >> 4;
  nine_long &= in_words >> 8;
  if ((~(separators | digits) & complete) != 0 || nine_long != 0) return 0;

  // The byte before the window is a separator, so none ends a word at 0.
  std::uint64_t ends = separators & (~separators << 1);
  const auto found = static_cast<std::uint32_t>(_mm_popcnt_u64(ends));
  std::uint32_t* end = words->end + words->count;
  // Eight whatever the count, which spares a branch on it in most windows;
  // the extra ones are overwritten by the next window or by EndChunk.
  std::uint32_t i = 0;
  for (; i < 8; ++i, ends = _blsr_u64(ends)) {
    end[i] = offset + static_cast<std::uint32_t>(_tzcnt_u64(ends));
  }
  for (; i < found; ++i, ends = _blsr_u64(ends)) {
    end[i] = offset + static_cast<std::uint32_t>(_tzcnt_u64(ends));
  }
  words->count += found;
  return static_cast<std::size_t>(last) + 1;
}

// Makes the words after the last noted one harmless to load: AddWords
// reads them as the unused lanes of its last four.
void EndChunk(WordEnds* words) {
  for (std::uint32_t i = words->count; i < words->count + 3; ++i) words->end[i] = 8;
}

// Adds the noted words of chunk to *used: the eight bytes before each one's
// end less '0', with those up to the last separator among them set to zero,
// summed in pairs, fours and eights.
TEVRA_AVX2 void AddWords(const char* chunk, const WordEnds& words, UsedIndexList* used) {
  const __m256i space = _mm256_set1_epi8(32);
  const __m256i zero_digit = _mm256_set1_epi8('0');
  const __m256i tens = _mm256_set1_epi16(0x010A);          // bytes 10, 1
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);  // 16-bit 100, 1
  const __m256i ten_thousand = _mm256_set1_epi64x(10000);
  // Room for the unused lanes of the last four, too.
  alignas(16) MaximIndex indices[kWindowsPerChunk * kWindow + 8];
  for (std::uint32_t i = 0; i < words.count; i += 4) {
    const __m256i bytes =
        _mm256_set_epi64x(Load8(chunk + words.end[i + 3] - 8), Load8(chunk + words.end[i + 2] - 8),
                          Load8(chunk + words.end[i + 1] - 8), Load8(chunk + words.end[i] - 8));
    // Each separator byte, spread to the bytes before it.
    __m256i before = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, space), bytes);
    before = _mm256_or_si256(before, _mm256_srli_epi64(before, 8));
    before = _mm256_or_si256(before, _mm256_srli_epi64(before, 16));
    before = _mm256_or_si256(before, _mm256_srli_epi64(before, 32));
    const __m256i digits = _mm256_andnot_si256(before, _mm256_sub_epi8(bytes, zero_digit));
    const __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, tens), hundreds);
    const __m256i values =
        _mm256_add_epi64(_mm256_mul_epu32(fours, ten_thousand), _mm256_srli_epi64(fours, 32));
    // The four values, below 10^8, as 32-bit indices in the low half.
    const __m256i packed =
        _mm256_permutevar8x32_epi32(values, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + i), _mm256_castsi256_si128(packed));
  }
  // All at once: one short loop that keeps the bits at hand, rather than a
  // call for every four.
  used->AddAll(indices, words.count);
}

TEVRA_AVX2 ShortNumbers ReadWithVectors(std::string_view text, UsedIndexList* used) {
  ShortNumbers taken;
  const char* chunk = text.data();
  const char* const end = chunk + text.size();
  WordEnds words;
  for (;;) {
    words.count = 0;
    std::size_t length = 0;
    bool stopped = false;
    for (int i = 0; i < kWindowsPerChunk; ++i) {
      if (static_cast<std::size_t>(end - (chunk + length)) < kWindow) {
        stopped = true;
        break;
      }
      const std::size_t read = NoteWindow(chunk, static_cast<std::uint32_t>(length), &words);
      if (read == 0) {
        stopped = true;
        break;
      }
      length += read;
    }
    EndChunk(&words);
    AddWords(chunk, words, used);
    taken.numbers += words.count;
    chunk += length;
    if (stopped) {
      taken.bytes = static_cast<std::size_t>(chunk - text.data());
      return taken;
    }
  }
}

}  // namespace

ShortNumbers ReadShortNumbers(std::string_view text, UsedIndexList* used) {
  if (text.size() >= kVectorsFrom && HasAvx2()) return ReadWithVectors(text, used);
  return {};
}

}  // namespace tevra
