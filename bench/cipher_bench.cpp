// Cipher throughput: the plain formulas against the fast path, one 60000-byte block
// per call as the data pass does it (the buffer stays in cache, as it does there).
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/cipher_fast.h"
#include "platform/constants.h"

namespace {

// Times the reference, default and fixed-lane forms of the cipher through one shared loop,
// runBlocks. It fills a buffer, sets up a state from a constant key, then transforms the same
// words in place on each pass, so later passes work on the output of earlier ones.
constexpr int kBlockWords = kBlockSize / 4;

CipherState benchState() {
  uint32_t key[6];
  deriveKeyWords("correct horse battery staple", key);
  CipherState st;
  initCipher(&st, key, 0x5EED1234u);
  return st;
}

template <class F>
void runBlocks(benchmark::State& state, F transform) {
  std::vector<uint32_t> buf(kBlockWords);
  // The product wraps modulo 2^32, which spreads the values: word 1 is 2654435761 and word 2 is
  // 1013904226.
  for (int i = 0; i < kBlockWords; i++) buf[size_t(i)] = uint32_t(i) * 2654435761u;
  CipherState st = benchState();
  for (auto _ : state) {
    transform(&st, buf.data(), kBlockWords);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(st);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlockSize);
}

void encryptReference(benchmark::State& s) { runBlocks(s, encryptWordsReference); }
void encryptFast(benchmark::State& s) { runBlocks(s, encryptWords); }
void decryptReference(benchmark::State& s) {
  // The lambda supplies the fourth argument, so that decryption fits the three-argument call in
  // runBlocks.
  runBlocks(s, [](CipherState* st, uint32_t* w, int n) { decryptWordsReference(st, w, n, 0); });
}
void decryptFast(benchmark::State& s) {
  runBlocks(s, [](CipherState* st, uint32_t* w, int n) { decryptWords(st, w, n, 0); });
}

void encryptLanes(benchmark::State& s) {
  int lanes = int(s.range(0));
  if (!cipherLanesSupported(lanes)) {
    s.SkipWithError("lane width not supported here");
    // SkipWithError does not leave the function, so the return keeps an unsupported width from
    // running.
    return;
  }
  runBlocks(s, [lanes](CipherState* st, uint32_t* w, int n) { encryptWordsLanes(st, w, n, lanes); });
}

}  // namespace

BENCHMARK(encryptReference);
BENCHMARK(encryptFast);
BENCHMARK(decryptReference);
BENCHMARK(decryptFast);
BENCHMARK(encryptLanes)->Arg(4)->Arg(8);

BENCHMARK_MAIN();
