// Fast data path of the cipher.
//
// The state step only adds words, so it is a fixed linear map M on the six state
// words (mod 2^32), and the state n words ahead is M^n applied to today's. A tile of
// the buffer is cut into `lanes` runs of equal length; run l starts at M^(l*run) of
// the tile's state and then steps on its own, so the runs go side by side in the
// lanes of one vector. Key words come out one vector per step (one word from each
// run); a transpose of `lanes` steps puts them back in memory order.
//
// s1..s4 all grow by the same s5, so s2 - s1, s3 - s1 and s4 - s1 never change: the
// runs step only s0, s1 and s5 and rebuild s2..s4 from s1. Bit by bit the key word is
// s4 ? s1 ^ s2 : s1 | s3, five operations where the formula as written takes seven.
//
// keySum needs no work per word. With T the sum s1..s4, a step adds s0' + T' + s5',
// and s0' - s0 = T', s5' - s5 = s0, s1' - s1 = s5; so over n steps the additions
// telescope to 2(s0_n - s0_0) + 2(s5_n - s5_0) + (s1_n - s1_0).
#include "archive/cipher_fast.h"

#include <cstring>

namespace {

using Words6 = uint32_t[6];  // s0..s5

struct Mat6 {
  uint32_t a[6][6];
};

// One state step as a matrix on (s0, s1, s2, s3, s4, s5).
constexpr Mat6 kStep = {{
    {1, 1, 1, 1, 1, 4},  // s0 + s1' + s2' + s3' + s4'
    {0, 1, 0, 0, 0, 1},
    {0, 0, 1, 0, 0, 1},
    {0, 0, 0, 1, 0, 1},
    {0, 0, 0, 0, 1, 1},
    {1, 0, 0, 0, 0, 1},
}};

constexpr Mat6 multiply(const Mat6& x, const Mat6& y) {
  Mat6 r{};
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++) {
      uint32_t v = 0;
      for (int k = 0; k < 6; k++) v += x.a[i][k] * y.a[k][j];
      r.a[i][j] = v;
    }
  return r;
}

constexpr Mat6 stepPower(uint64_t n) {
  Mat6 r{};
  for (int i = 0; i < 6; i++) r.a[i][i] = 1;
  Mat6 m = kStep;
  for (; n != 0; n >>= 1) {
    if (n & 1) r = multiply(r, m);
    m = multiply(m, m);
  }
  return r;
}

void loadWords(const CipherState* st, Words6 s) {
  s[0] = st->s0, s[1] = st->s1, s[2] = st->s2, s[3] = st->s3, s[4] = st->s4, s[5] = st->s5;
}

// Stores the state reached and adds the key sums of every step from the old one.
void storeWords(CipherState* st, const Words6 s) {
  st->keySum += 2 * (s[0] - st->s0) + 2 * (s[5] - st->s5) + (s[1] - st->s1);
  st->s0 = s[0], st->s1 = s[1], st->s2 = s[2], st->s3 = s[3], st->s4 = s[4], st->s5 = s[5];
}

// Run lengths of a tile: long runs for the bulk, short ones for what is left after
// them; the last few words (fewer than lanes * kShortRun) go one at a time.
// Not a power of two: runs 1 KiB apart make loads and stores of different runs alias
// in the processor's store queue, which costs a few per cent.
constexpr int kLongRun = 264;
constexpr int kShortRun = 8;

// Start offsets as vectors: entry [i][j][l] is element (i, j) of M^(l * run).
template <int N, int Run>
struct LaneStarts {
  alignas(64) uint32_t c[6][6][static_cast<size_t>(N)];
};

template <int N, int Run>
constexpr LaneStarts<N, Run> makeLaneStarts() {
  LaneStarts<N, Run> t{};
  Mat6 m = stepPower(0), runStep = stepPower(Run);
  for (int l = 0; l < N; l++) {
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 6; j++) t.c[i][j][l] = m.a[i][j];
    m = multiply(m, runStep);
  }
  return t;
}

template <int N, int Run>
inline constexpr LaneStarts<N, Run> kLaneStarts = makeLaneStarts<N, Run>();

template <int N>
struct Lanes;
template <>
struct Lanes<4> {
  typedef uint32_t V __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  typedef uint32_t V __attribute__((vector_size(32)));
};

#define VRN_INLINE inline __attribute__((always_inline))

// vector i holds the key words of step i, one per run; afterwards vector l holds run
// l's key words of those steps in order.
template <class V>
VRN_INLINE void transpose(V* k) {
  if constexpr (sizeof(V) == 16) {
    V t0 = __builtin_shufflevector(k[0], k[1], 0, 4, 1, 5);
    V t1 = __builtin_shufflevector(k[0], k[1], 2, 6, 3, 7);
    V t2 = __builtin_shufflevector(k[2], k[3], 0, 4, 1, 5);
    V t3 = __builtin_shufflevector(k[2], k[3], 2, 6, 3, 7);
    k[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    k[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    k[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    k[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  } else {
    V t[8], u[8];
    for (int p = 0; p < 8; p += 2) {
      t[p] = __builtin_shufflevector(k[p], k[p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      t[p + 1] = __builtin_shufflevector(k[p], k[p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int p = 0; p < 8; p += 4) {
      u[p] = __builtin_shufflevector(t[p], t[p + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[p + 1] = __builtin_shufflevector(t[p], t[p + 2], 2, 3, 10, 11, 6, 7, 14, 15);
      u[p + 2] = __builtin_shufflevector(t[p + 1], t[p + 3], 0, 1, 8, 9, 4, 5, 12, 13);
      u[p + 3] = __builtin_shufflevector(t[p + 1], t[p + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int p = 0; p < 4; p++) {
      k[p] = __builtin_shufflevector(u[p], u[p + 4], 0, 1, 2, 3, 8, 9, 10, 11);
      k[p + 4] = __builtin_shufflevector(u[p], u[p + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
  }
}

// What stays fixed while the state steps: s2..s4 less s1, and the amount that
// s0 gains besides 4 * s1.
struct Offsets {
  uint32_t d2, d3, d4, sum;
};

Offsets offsetsOf(const Words6 s) {
  Offsets o = {s[2] - s[1], s[3] - s[1], s[4] - s[1], 0};
  o.sum = o.d2 + o.d3 + o.d4;
  return o;
}

// Key word k and one step, for a vector of runs or a single word.
template <class V>
VRN_INLINE void keyWordStep(V& k, V& s0, V& s1, V& s5, const Offsets& o) {
  V x = s1 ^ (s1 + o.d2);
  V y = s1 | (s1 + o.d3);
  k = y ^ ((x ^ y) & (s1 + o.d4));
  s1 += s5;
  s5 += s0;
  s0 += (s1 << 2) + o.sum;
}

// One tile of N runs of Run words at w; s is the tile's start state on entry and the
// state after the tile on return.
template <int N, int Run, bool Decrypt>
VRN_INLINE void transformTile(Words6 s, uint32_t* w, typename Lanes<N>::V& plainSum) {
  typedef typename Lanes<N>::V V;
  const LaneStarts<N, Run>& starts = kLaneStarts<N, Run>;
  const Offsets o = offsetsOf(s);
  V x[3];
  const int rows[3] = {0, 1, 5};
  for (int i = 0; i < 3; i++) {
    V sum = {};
    for (int j = 0; j < 6; j++) {
      V c;
      memcpy(&c, starts.c[rows[i]][j], sizeof c);
      sum += c * s[j];
    }
    x[i] = sum;
  }
  V s0 = x[0], s1 = x[1], s5 = x[2];
  V acc = plainSum;
  for (int r = 0; r < Run; r += N) {
    V k[static_cast<size_t>(N)];
    for (int q = 0; q < N; q++) keyWordStep(k[q], s0, s1, s5, o);
    transpose(k);
    for (int l = 0; l < N; l++) {
      uint32_t* p = w + l * Run + r;
      V d;
      memcpy(&d, p, sizeof d);
      if (Decrypt) {
        d -= k[l];
        acc += d;
      } else {
        acc += d;
        d += k[l];
      }
      memcpy(p, &d, sizeof d);
    }
  }
  plainSum = acc;
  // The last run ends where the next tile starts.
  s[0] = s0[N - 1], s[1] = s1[N - 1], s[5] = s5[N - 1];
  s[2] = s[1] + o.d2, s[3] = s[1] + o.d3, s[4] = s[1] + o.d4;
}

// Words after the last tile, one at a time.
template <bool Decrypt>
VRN_INLINE uint32_t transformSingly(Words6 s, uint32_t* w, int count) {
  const Offsets o = offsetsOf(s);
  uint32_t s0 = s[0], s1 = s[1], s5 = s[5], sum = 0;
  for (int i = 0; i < count; i++) {
    uint32_t k;
    keyWordStep(k, s0, s1, s5, o);
    if (Decrypt) {
      w[i] -= k;
      sum += w[i];
    } else {
      sum += w[i];
      w[i] += k;
    }
  }
  s[0] = s0, s[1] = s1, s[5] = s5;
  s[2] = s1 + o.d2, s[3] = s1 + o.d3, s[4] = s1 + o.d4;
  return sum;
}

// Transforms count whole words; state and both sums are left as the plain formulas
// leave them.
template <int N, bool Decrypt>
VRN_INLINE void transformLanes(CipherState* st, uint32_t* w, int count) {
  typename Lanes<N>::V plainSum = {};
  Words6 s;
  loadWords(st, s);
  int done = 0;
  for (; count - done >= N * kLongRun; done += N * kLongRun) transformTile<N, kLongRun, Decrypt>(s, w + done, plainSum);
  for (; count - done >= N * kShortRun; done += N * kShortRun)
    transformTile<N, kShortRun, Decrypt>(s, w + done, plainSum);
  st->plainSum += transformSingly<Decrypt>(s, w + done, count - done);
  for (int l = 0; l < N; l++) st->plainSum += plainSum[l];
  storeWords(st, s);
}

void encryptLanes4(CipherState* st, uint32_t* w, int count) { transformLanes<4, false>(st, w, count); }
void decryptLanes4(CipherState* st, uint32_t* w, int count) { transformLanes<4, true>(st, w, count); }

#if defined(__x86_64__) || defined(__i386__)
#define VRN_HAVE_LANES8 1
__attribute__((target("avx2"))) void encryptLanes8(CipherState* st, uint32_t* w, int count) {
  transformLanes<8, false>(st, w, count);
}
__attribute__((target("avx2"))) void decryptLanes8(CipherState* st, uint32_t* w, int count) {
  transformLanes<8, true>(st, w, count);
}
#endif

int widestLanes() {
#ifdef VRN_HAVE_LANES8
  if (__builtin_cpu_supports("avx2")) return 8;
#endif
  return 4;
}

// Returns false for a width that this build or processor lacks.
bool transformWhole(bool decrypt, CipherState* st, uint32_t* w, int count, int lanes) {
#ifdef VRN_HAVE_LANES8
  if (lanes == 8 && widestLanes() == 8) {
    if (count > 0) (decrypt ? decryptLanes8 : encryptLanes8)(st, w, count);
    return true;
  }
#endif
  if (lanes == 4) {
    if (count > 0) (decrypt ? decryptLanes4 : encryptLanes4)(st, w, count);
    return true;
  }
  return false;
}

}  // namespace

bool cipherLanesSupported(int lanes) {
  if (lanes == 4) return true;
  return lanes == 8 && widestLanes() == 8;
}

void encryptWordsLanes(CipherState* st, uint32_t* words, int count, int lanes) {
  if (!transformWhole(false, st, words, count, lanes)) encryptWordsReference(st, words, count);
}

void decryptWordsLanes(CipherState* st, uint32_t* words, int count, int tailBytes, int lanes) {
  // A masked last word takes the plain formulas.
  int whole = tailBytes != 0 ? count - 1 : count;
  if (!transformWhole(true, st, words, whole, lanes)) whole = 0;
  if (whole < 0) whole = 0;
  decryptWordsReference(st, words + whole, count - whole, tailBytes);
}

void encryptWords(CipherState* st, uint32_t* words, int count) { encryptWordsLanes(st, words, count, widestLanes()); }

void decryptWords(CipherState* st, uint32_t* words, int count, int tailBytes) {
  decryptWordsLanes(st, words, count, tailBytes, widestLanes());
}
