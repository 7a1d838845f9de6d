// The limit the benchmark holds Tevra to: a program that only reads a file
// in 64 KiB blocks (page-aligned) and counts the "@" that start a line (after
// a CR, or after an LF that follows a CR), with AVX2. Prints the count.
//   bench_limit FILE

#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kHead = 4096;  // room for the two bytes before a block, keeping it aligned

__attribute__((target("avx2"))) std::uint64_t CountStarts(const unsigned char* data,
                                                          std::size_t size) {
  const __m256i at = _mm256_set1_epi8('@');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const auto* p = reinterpret_cast<const __m256i*>(data + i);
    const __m256i v = _mm256_load_si256(p);
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 2));
    const __m256i after_end =
        _mm256_or_si256(_mm256_cmpeq_epi8(b1, cr),
                        _mm256_and_si256(_mm256_cmpeq_epi8(b1, lf), _mm256_cmpeq_epi8(b2, cr)));
    const __m256i starts = _mm256_and_si256(_mm256_cmpeq_epi8(v, at), after_end);
    count += static_cast<std::uint64_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(starts))));
  }
  for (; i < size; ++i) {
    count +=
        data[i] == '@' && (data[i - 1] == '\r' || (data[i - 1] == '\n' && data[i - 2] == '\r'));
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, kHead + kBlock));
  unsigned char* data = buffer + kHead;
  // The file starts as a line does: as if after a CR LF.
  data[-2] = '\r';
  data[-1] = '\n';
  std::uint64_t count = 0;
  for (ssize_t got; (got = read(fd, data, kBlock)) > 0;) {
    count += CountStarts(data, static_cast<std::size_t>(got));
    data[-2] = data[got - 2];
    data[-1] = data[got - 1];
  }
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}
