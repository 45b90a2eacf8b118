// Fast scans over descrambled text (line ends for movement, counting and vrn-pkg).
// Kept apart from the reader so that vrn-pkg links them without the viewer's state.
#include "format/byte_scan.h"

#include <cstring>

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

// OR-ing 0x20 into a capital gives its lower-case letter, so a letter pattern byte is
// compared with the data byte | 0x20; any other pattern byte is compared as it stands.
uint8_t foldMask(uint8_t p) { return p >= 'a' && p <= 'z' ? 0x20 : 0x00; }

#if defined(__x86_64__)
// Both pair filters: the first i where the masked pair matches, or (stopAtZero) where
// data[i] is zero; -1 if none in the whole 32-byte steps, the rest left to `tail`.
template <bool stopAtZero>
__attribute__((target("avx2"))) int32_t pairScanAvx2(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask,
                                                     uint8_t last, uint8_t lastMask, int32_t gap, int32_t* done) {
  const __m256i f = _mm256_set1_epi8(char(first)), fm = _mm256_set1_epi8(char(firstMask));
  const __m256i l = _mm256_set1_epi8(char(last)), lm = _mm256_set1_epi8(char(lastMask));
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + gap));
    __m256i pair =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fm), f), _mm256_cmpeq_epi8(_mm256_or_si256(b, lm), l));
    if (stopAtZero) pair = _mm256_or_si256(pair, _mm256_cmpeq_epi8(a, zero));
    uint32_t mask = uint32_t(_mm256_movemask_epi8(pair));
    if (mask) return i + __builtin_ctz(mask);
  }
  *done = i;
  return -1;
}

int32_t pairOrZeroAvx2(const uint8_t* data, int32_t n, uint8_t first, uint8_t last, int32_t gap) {
  int32_t done = 0;
  int32_t at = pairScanAvx2<true>(data, n, first, foldMask(first), last, foldMask(last), gap, &done);
  if (at >= 0) return at;
  int32_t rest = findPairOrZeroPortable(data + done, n - done, first, last, gap);
  return rest < 0 ? -1 : done + rest;
}
#endif

}  // namespace

int32_t findPairOrZeroPortable(const uint8_t* data, int32_t n, uint8_t first, uint8_t last, int32_t gap) {
  const uint8_t fm = foldMask(first), lm = foldMask(last);
  for (int32_t i = 0; i < n; i++) {
    if (data[i] == 0) return i;
    if ((data[i] | fm) == first && (data[i + gap] | lm) == last) return i;
  }
  return -1;
}

int32_t findPairOrZero(const uint8_t* data, int32_t n, uint8_t first, uint8_t last, int32_t gap) {
  if (n <= 0) return -1;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && n >= 32) return pairOrZeroAvx2(data, n, first, last, gap);
#endif
  return findPairOrZeroPortable(data, n, first, last, gap);
}

int32_t findMaskedPairPortable(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask, uint8_t last,
                               uint8_t lastMask, int32_t gap) {
  for (int32_t i = 0; i < n; i++)
    if ((data[i] | firstMask) == first && (data[i + gap] | lastMask) == last) return i;
  return -1;
}

#if defined(__x86_64__)
namespace {
int32_t maskedPairAvx2(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask, uint8_t last, uint8_t lastMask,
                       int32_t gap) {
  int32_t done = 0;
  int32_t at = pairScanAvx2<false>(data, n, first, firstMask, last, lastMask, gap, &done);
  if (at >= 0) return at;
  int32_t rest = findMaskedPairPortable(data + done, n - done, first, firstMask, last, lastMask, gap);
  return rest < 0 ? -1 : done + rest;
}
}  // namespace
#endif

int32_t findMaskedPair(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask, uint8_t last, uint8_t lastMask,
                       int32_t gap) {
  if (n <= 0) return -1;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && n >= 32) return maskedPairAvx2(data, n, first, firstMask, last, lastMask, gap);
#endif
  return findMaskedPairPortable(data, n, first, firstMask, last, lastMask, gap);
}

bool matchesFolded(const uint8_t* data, const uint8_t* p, int32_t len) {
  for (int32_t i = 0; i < len; i++)
    if ((data[i] | foldMask(p[i])) != p[i]) return false;
  return true;
}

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

void foldedPatternInit(FoldedPattern* f, const uint8_t* p, int32_t len) {
  f->len = len < 1 ? 1 : (len > kFoldedPatternMax ? kFoldedPatternMax : len);
  for (int c = 0; c < 256; c++) {
    uint64_t m = ~0ull;
    for (int32_t i = 0; i < len && i < kFoldedPatternMax; i++)
      if ((uint8_t(c) | foldMask(p[i])) == p[i] && c != 0) m &= ~(1ull << i);
    f->mask[c] = m;
  }
}

int32_t findFoldedPortable(const uint8_t* data, int32_t n, const FoldedPattern* f) {
  const uint64_t hit = 1ull << (f->len - 1);
  uint64_t d = ~0ull;
  for (int32_t i = 0; i < n; i++) {
    d = (d << 1) | f->mask[data[i]];
    if (!(d & hit)) return i - (f->len - 1);
  }
  return -1;
}

int32_t findFolded(const uint8_t* data, int32_t n, const FoldedPattern* f) {
  // Four lanes side by side, each over its own stretch of starts (and the pattern's
  // length before it), so that their shift chains overlap; a segment in which any
  // lane met the pattern is gone over again one byte at a time for the first match.
  constexpr int32_t kLane = 4096;
  const int32_t lead = f->len - 1;
  const uint64_t hit = 1ull << lead;
  const uint64_t* m = f->mask;
  int32_t at = 0;
  while (n - at >= 4 * kLane + lead) {
    const uint8_t* p0 = data + at;
    const uint8_t* p1 = p0 + kLane;
    const uint8_t* p2 = p1 + kLane;
    const uint8_t* p3 = p2 + kLane;
    uint64_t d0 = ~0ull, d1 = ~0ull, d2 = ~0ull, d3 = ~0ull;
    for (int32_t i = 0; i < lead; i++) {
      d0 = (d0 << 1) | m[p0[i]];
      d1 = (d1 << 1) | m[p1[i]];
      d2 = (d2 << 1) | m[p2[i]];
      d3 = (d3 << 1) | m[p3[i]];
    }
    uint64_t a0 = ~0ull, a1 = ~0ull, a2 = ~0ull, a3 = ~0ull;
    for (int32_t i = lead; i < kLane + lead; i++) {
      d0 = (d0 << 1) | m[p0[i]];
      d1 = (d1 << 1) | m[p1[i]];
      d2 = (d2 << 1) | m[p2[i]];
      d3 = (d3 << 1) | m[p3[i]];
      a0 &= d0;
      a1 &= d1;
      a2 &= d2;
      a3 &= d3;
    }
    if (!(a0 & a1 & a2 & a3 & hit)) return at + findFoldedPortable(p0, 4 * kLane + lead, f);
    at += 4 * kLane;
  }
  int32_t rest = findFoldedPortable(data + at, n - at, f);
  return rest < 0 ? -1 : at + rest;
}

int32_t findFoldedBack(const uint8_t* data, int32_t n, const FoldedPattern* reversed) {
  const uint64_t hit = 1ull << (reversed->len - 1);
  uint64_t d = ~0ull;
  for (int32_t i = n - 1; i >= 0; i--) {
    d = (d << 1) | reversed->mask[data[i]];
    if (!(d & hit)) return i;
  }
  return -1;
}
