#include "format/file_sum.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/constants.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VRN_SUM_X86 1
#endif

void fileSumInit(FileSumState* s) {
  s->sum = 0;
  s->p = kSumSeedP;
  s->q = kSumSeedQ;
  s->r = kSumSeedR;
}

void fileSumUpdateReference(FileSumState* s, const uint8_t* data, size_t n) {
  uint8_t p = s->p, q = s->q, r = s->r;
  int32_t sum = s->sum;
  for (size_t i = 0; i < n; i++) {
    uint8_t m = uint8_t(p & ~q);
    // The sign comes from b, not from b ^ m: the mask may have bit 7 set.
    int32_t t = (data[i] < 128) ? int32_t(uint8_t(data[i] ^ m)) : int32_t(uint8_t(data[i] ^ m)) - 256;
    sum = int32_t(uint32_t(sum) + uint32_t(t));
    p = uint8_t(p + r);
    q = uint8_t(q + r);
    r = uint8_t(p + q + r);
  }
  s->sum = sum;
  s->p = p;
  s->q = q;
  s->r = r;
}

// The generator is linear mod 256 with matrix [[1,0,1],[0,1,1],[1,1,3]], whose order
// is 256: every state comes back after 256 steps (or a divisor of it). So the masks
// form a 256-byte cycle, and a byte's term is sext(b) XOR mask, i.e. the unsigned
// byte b ^ mask minus 256 when b has bit 7 set. The fast kernels add the bytes
// b ^ mask and the bits 7 of b separately, each with a sum of absolute differences.
namespace {

constexpr int kPeriod = 256;

struct SumOrbit {
  uint8_t mask[2 * kPeriod];  // two turns, so 32 bytes from any phase are contiguous
  uint32_t state[kPeriod];    // p | q << 8 | r << 16 at each phase
  uint16_t slot[1024];        // hash of state -> phase + 1 (0 empty)
};

constexpr uint32_t packState(uint8_t p, uint8_t q, uint8_t r) {
  return uint32_t(p) | (uint32_t(q) << 8) | (uint32_t(r) << 16);
}
constexpr unsigned stateSlot(uint32_t key) { return (key * 0x9E3779B1u) >> 22; }

constexpr SumOrbit makeOrbit(uint8_t p, uint8_t q, uint8_t r, bool withSlots) {
  SumOrbit o{};
  for (int i = 0; i < kPeriod; i++) {
    o.mask[i] = o.mask[i + kPeriod] = uint8_t(p & ~q);
    o.state[i] = packState(p, q, r);
    if (withSlots) {
      unsigned h = stateSlot(o.state[i]);
      while (o.slot[h]) h = (h + 1) & 1023;
      o.slot[h] = uint16_t(i + 1);
    }
    p = uint8_t(p + r);
    q = uint8_t(q + r);
    r = uint8_t(p + q + r);
  }
  return o;
}

// Every file starts on this orbit.
constexpr SumOrbit kSeedOrbit = makeOrbit(kSumSeedP, kSumSeedQ, kSumSeedR, true);
static_assert(kSeedOrbit.state[0] == packState(kSumSeedP, kSumSeedQ, kSumSeedR));

// Phase of a state on the seed orbit, or -1 when it lies on another one.
int seedPhase(uint32_t key) {
  for (unsigned h = stateSlot(key);; h = (h + 1) & 1023) {
    unsigned v = kSeedOrbit.slot[h];
    if (v == 0) return -1;
    if (kSeedOrbit.state[v - 1] == key) return int(v - 1);
  }
}

inline int32_t termOf(uint8_t b, uint8_t m) { return int32_t(int8_t(b)) ^ int32_t(m); }

int64_t sumTable(const uint8_t* d, size_t n, const uint8_t* mask2, unsigned ph) {
  int64_t s = 0;
  for (size_t i = 0; i < n; i++) {
    s += termOf(d[i], mask2[ph]);
    ph = (ph + 1) & (kPeriod - 1);
  }
  return s;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

inline int64_t laneSum16(uint64_t v) {
  return int64_t((v & 0xFFFF) + ((v >> 16) & 0xFFFF) + ((v >> 32) & 0xFFFF) + (v >> 48));
}

// Portable: eight bytes at a time in a 64-bit word. Byte pairs are added in 16-bit
// lanes and bits 7 counted in byte lanes; both are folded before a lane can overflow.
// Byte order plays no part: every lane sees its own byte and its own mask.
int64_t sumWords(const uint8_t* d, size_t n, const uint8_t* mask2, unsigned ph) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  int64_t s = 0;
  size_t i = 0;
  while (i + 8 <= n) {
    size_t steps = (n - i) / 8;
    if (steps > 128) steps = 128;  // 128 x 510 fits a 16-bit lane
    uint64_t pairs = 0, count = 0;
    for (size_t k = 0; k < steps; k++, i += 8) {
      uint64_t w = load64(d + i);
      uint64_t x = w ^ load64(mask2 + ph);
      pairs += (x & kLow) + ((x >> 8) & kLow);
      count += (w >> 7) & 0x0101010101010101ull;
      ph = (ph + 8) & (kPeriod - 1);
    }
    s += laneSum16(pairs) - 256 * laneSum16((count & kLow) + ((count >> 8) & kLow));
  }
  return s + sumTable(d + i, n - i, mask2, ph);
}

#ifdef VRN_SUM_X86
// 64 bytes per step, with two sums so that the additions do not wait on each other.
int64_t sumSse2(const uint8_t* d, size_t n, const uint8_t* mask2, unsigned ph) {
  const __m128i zero = _mm_setzero_si128();
  __m128i accA = zero, accB = zero, accH = zero;
  size_t i = 0;
  while (i + 64 <= n) {
    // At most 63 steps of 4 counts per lane before they are folded: 252 < 256.
    size_t steps = (n - i) / 64;
    if (steps > 63) steps = 63;
    __m128i count = zero;
    for (size_t v = 0; v < steps; v++, i += 64) {
      const __m128i* src = reinterpret_cast<const __m128i*>(d + i);
      const __m128i* msk = reinterpret_cast<const __m128i*>(mask2 + ph);
      __m128i b0 = _mm_loadu_si128(src), b1 = _mm_loadu_si128(src + 1);
      __m128i b2 = _mm_loadu_si128(src + 2), b3 = _mm_loadu_si128(src + 3);
      accA = _mm_add_epi64(accA, _mm_sad_epu8(_mm_xor_si128(b0, _mm_loadu_si128(msk)), zero));
      accB = _mm_add_epi64(accB, _mm_sad_epu8(_mm_xor_si128(b1, _mm_loadu_si128(msk + 1)), zero));
      accA = _mm_add_epi64(accA, _mm_sad_epu8(_mm_xor_si128(b2, _mm_loadu_si128(msk + 2)), zero));
      accB = _mm_add_epi64(accB, _mm_sad_epu8(_mm_xor_si128(b3, _mm_loadu_si128(msk + 3)), zero));
      count = _mm_sub_epi8(count, _mm_cmpgt_epi8(zero, b0));
      count = _mm_sub_epi8(count, _mm_cmpgt_epi8(zero, b1));
      count = _mm_sub_epi8(count, _mm_cmpgt_epi8(zero, b2));
      count = _mm_sub_epi8(count, _mm_cmpgt_epi8(zero, b3));
      ph = (ph + 64) & (kPeriod - 1);
    }
    accH = _mm_add_epi64(accH, _mm_sad_epu8(count, zero));
  }
  __m128i acc = _mm_sub_epi64(_mm_add_epi64(accA, accB), _mm_slli_epi64(accH, 8));
  int64_t s = _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
  return s + sumTable(d + i, n - i, mask2, ph);
}

// 256 bytes, one whole turn of masks, per round: the eight mask vectors stay in
// registers. Bits 7 are counted per byte lane (a compare gives -1 for each) and
// folded into the 64-bit sums before a lane can reach 256.
__attribute__((target("avx2"))) int64_t sumAvx2(const uint8_t* d, size_t n, const uint8_t* mask2, unsigned ph) {
  __m256i m[8];
  for (unsigned k = 0; k < 8; k++)
    m[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask2 + ((ph + 32 * k) & (kPeriod - 1))));
  const __m256i zero = _mm256_setzero_si256();
  __m256i accX = zero, accH = zero;
  size_t i = 0;
  while (i + 256 <= n) {
    // At most 31 rounds of 8 counts per lane: 248 < 256.
    size_t rounds = (n - i) / 256;
    if (rounds > 31) rounds = 31;
    __m256i count = zero;
    for (size_t r = 0; r < rounds; r++, i += 256) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; k++) {
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 32 * k));
        accX = _mm256_add_epi64(accX, _mm256_sad_epu8(_mm256_xor_si256(b, m[k]), zero));
        count = _mm256_sub_epi8(count, _mm256_cmpgt_epi8(zero, b));
      }
    }
    accH = _mm256_add_epi64(accH, _mm256_sad_epu8(count, zero));
  }
  __m256i count = zero;
  for (int k = 0; i + 32 <= n; i += 32, k++) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    accX = _mm256_add_epi64(accX, _mm256_sad_epu8(_mm256_xor_si256(b, m[k]), zero));
    count = _mm256_sub_epi8(count, _mm256_cmpgt_epi8(zero, b));
  }
  accH = _mm256_add_epi64(accH, _mm256_sad_epu8(count, zero));
  __m256i acc = _mm256_sub_epi64(accX, _mm256_slli_epi64(accH, 8));
  __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  int64_t s = _mm_cvtsi128_si64(s2) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s2, s2));
  return s + sumTable(d + i, n - i, mask2, (ph + unsigned(i)) & (kPeriod - 1));
}
#endif

using SumKernel = int64_t (*)(const uint8_t*, size_t, const uint8_t*, unsigned);

SumKernel pickKernel(int kernel) {
  switch (kernel) {
    case kSumKernelTable: return sumWords;
#ifdef VRN_SUM_X86
    case kSumKernelSse2: return sumSse2;
    case kSumKernelAvx2: return __builtin_cpu_supports("avx2") ? sumAvx2 : nullptr;
    case kSumKernelAuto: return __builtin_cpu_supports("avx2") ? sumAvx2 : sumSse2;
#else
    case kSumKernelAuto: return sumWords;
#endif
    default: return nullptr;
  }
}

SumKernel gKernel = nullptr;

// Below this the reference loop is as quick as setting up a kernel.
constexpr size_t kShortRun = 64;

}  // namespace

int fileSumSelectKernel(int kernel) {
  SumKernel k = pickKernel(kernel);
  if (!k) return -1;
  gKernel = k;
  return 0;
}

void fileSumUpdate(FileSumState* s, const uint8_t* data, size_t n) {
  if (n < kShortRun) {
    fileSumUpdateReference(s, data, n);
    return;
  }
  if (!gKernel) gKernel = pickKernel(kSumKernelAuto);
  uint32_t key = packState(s->p, s->q, s->r);
  int phase = seedPhase(key);
  int64_t add;
  uint32_t end;
  if (phase >= 0) {
    add = gKernel(data, n, kSeedOrbit.mask, unsigned(phase));
    end = kSeedOrbit.state[(unsigned(phase) + n) & (kPeriod - 1)];
  } else {
    // A state that no file starts from (only callers outside the file sum make one).
    SumOrbit own = makeOrbit(s->p, s->q, s->r, false);
    add = gKernel(data, n, own.mask, 0);
    end = own.state[n & (kPeriod - 1)];
  }
  s->sum = int32_t(uint32_t(s->sum) + uint32_t(uint64_t(add)));
  s->p = uint8_t(end);
  s->q = uint8_t(end >> 8);
  s->r = uint8_t(end >> 16);
}

int sumFileHead(int fd, int64_t n, int32_t* result) {
  static uint8_t block[kBlockSize];
  FileSumState st;
  fileSumInit(&st);
  if (lseek(fd, 0, SEEK_SET) < 0) return -1;
  while (n > 0) {
    size_t want = n > kBlockSize ? size_t(kBlockSize) : size_t(n);
    ssize_t got = read(fd, block, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    fileSumUpdate(&st, block, size_t(got));
    n -= got;
  }
  *result = st.sum;
  return 0;
}
