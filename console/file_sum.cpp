#include "console/file_sum.h"

#include <unistd.h>

#include <cerrno>

#include "console/constants.h"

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

#ifdef VRN_SUM_X86
int64_t sumSse2(const uint8_t* d, size_t n, const uint8_t* mask2, unsigned ph) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bit7 = _mm_set1_epi8(char(0x80));
  __m128i accX = zero, accH = zero;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask2 + ph));
    accX = _mm_add_epi64(accX, _mm_sad_epu8(_mm_xor_si128(b, m), zero));
    accH = _mm_add_epi64(accH, _mm_sad_epu8(_mm_and_si128(b, bit7), zero));
    ph = (ph + 16) & (kPeriod - 1);
  }
  int64_t x = _mm_cvtsi128_si64(accX) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(accX, accX));
  int64_t h = _mm_cvtsi128_si64(accH) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(accH, accH));
  return x - 2 * h + sumTable(d + i, n - i, mask2, ph);
}

// 256 bytes, one whole turn of masks, per round: the eight mask vectors stay in
// registers. Bits 7 are counted per byte lane (a compare gives -1 for each) and
// folded into the 64-bit sums before a lane can reach 256.
__attribute__((target("avx2"))) int64_t sumAvx2(const uint8_t* d, size_t n, const uint8_t* mask2,
                                                unsigned ph) {
  __m256i m[8];
  for (int k = 0; k < 8; k++)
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
    case kSumKernelTable: return sumTable;
#ifdef VRN_SUM_X86
    case kSumKernelSse2: return sumSse2;
    case kSumKernelAvx2: return __builtin_cpu_supports("avx2") ? sumAvx2 : nullptr;
    case kSumKernelAuto: return __builtin_cpu_supports("avx2") ? sumAvx2 : sumSse2;
#else
    case kSumKernelAuto: return sumTable;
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
