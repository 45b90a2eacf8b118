// Fast scans over descrambled text (line ends for movement, counting and vrn-pkg).
// Kept apart from the reader so that vrn-pkg links them without the viewer's state.
#include <cstring>

#include "docformat/byte_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

int32_t findByte(const uint8_t* data, int32_t n, uint8_t byte) {
  if (n <= 0) return -1;
  const void* p = memchr(data, byte, size_t(n));
  return p ? int32_t(static_cast<const uint8_t*>(p) - data) : -1;
}

namespace {

// Sum of the eight byte lanes of a word.
uint64_t laneSum(uint64_t acc) {
  const uint64_t m = 0x00FF00FF00FF00FFull;
  acc = (acc & m) + ((acc >> 8) & m);
  return (acc * 0x0001000100010001ull) >> 48;
}

int64_t countPortable(const uint8_t* data, size_t n, uint8_t byte) {
  // Per 64-bit word: a lane that equals `byte` becomes zero; each zero lane adds 1 to
  // its byte counter, and the counters are folded before they can overflow.
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = 0x0101010101010101ull * byte;
  int64_t count = 0;
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t acc = 0;
    for (int k = 0; k < 255 && i + 8 <= n; k++, i += 8) {
      uint64_t x;
      memcpy(&x, data + i, 8);
      x ^= pattern;
      uint64_t nonzero = (((x & low7) + low7) | x) & ~low7;  // high bit: lane is not zero
      acc += (~nonzero & ~low7) >> 7;
    }
    count += int64_t(laneSum(acc));
  }
  for (; i < n; i++) count += data[i] == byte;
  return count;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int64_t countAvx2(const uint8_t* data, size_t n, uint8_t byte) {
  const __m256i needle = _mm256_set1_epi8(char(byte));
  const __m256i zero = _mm256_setzero_si256();
  __m256i total = zero;  // four 64-bit lane sums
  size_t i = 0;
  while (i + 32 <= n) {
    // Byte counters run at most 255 rounds before they are folded into the totals.
    __m256i acc = zero;
    size_t end = n - i >= 255 * 32 ? i + 255 * 32 : i + ((n - i) & ~size_t(31));
    for (; i < end; i += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, needle));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(acc, zero));
  }
  alignas(32) int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + countPortable(data + i, n - i, byte);
}
#endif

}  // namespace

int64_t countByteLong(const uint8_t* data, size_t n, uint8_t byte) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && n >= 64) return countAvx2(data, n, byte);
#endif
  return countPortable(data, n, byte);
}

int64_t countBytePortable(const uint8_t* data, size_t n, uint8_t byte) { return countPortable(data, n, byte); }

int32_t countByte(const uint8_t* data, int32_t n, uint8_t byte) {
  if (n <= 0) return 0;
  return int32_t(countByteLong(data, size_t(n), byte));
}
