// Descrambling and CR counting over page-sized and long ranges: fast paths against
// the plain byte-by-byte forms.
#include <benchmark/benchmark.h>

#include <vector>

#include "format/byte_scan.h"
#include "format/doc_format.h"

namespace {

// Times three decoders and three ways of counting carriage returns on the same generated text:
// letters with a CR as every 61st byte, the first at index 60, which makes 65 in 4000 bytes. Each
// benchmark builds its buffer before the timed loop and reports bytes per second, so the variants
// compare directly at equal sizes.
std::vector<uint8_t> text(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (i % 61 == 60) ? 13 : uint8_t('a' + i % 26);
  return v;
}

void BM_StreamDecode(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  AdditiveStream s{0x5A, 0x33};
  for (auto _ : st) {
    // Decodes in place, with buffer and stream carried over to the next pass. The text was never
    // scrambled, so the result is meaningless and only the time counts.
    streamDecode(&s, v.data(), v.size());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_StreamDecodePortable(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  AdditiveStream s{0x5A, 0x33};
  for (auto _ : st) {
    streamDecodePortable(&s, v.data(), v.size());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_StreamDecodeReference(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  AdditiveStream s{0x5A, 0x33};
  for (auto _ : st) {
    streamDecodeReference(&s, v.data(), v.size());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_CountCR(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  // Passing the count to DoNotOptimize keeps the call from being dropped as unused.
  for (auto _ : st) benchmark::DoNotOptimize(countByteLong(v.data(), v.size(), 13));
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_CountCRPortable(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(countBytePortable(v.data(), v.size(), 13));
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_CountCRPlain(benchmark::State& st) {
  auto v = text(size_t(st.range(0)));
  for (auto _ : st) {
    int64_t c = 0;
    for (size_t i = 0; i < v.size(); i++) {
      c += v[i] == 13;
      // The barrier after each byte stops the compiler from turning this loop into a vector count,
      // which would no longer be a byte-by-byte baseline.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(c);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

}  // namespace

// 4000 bytes stand for a page and 1 << 20, or 1048576, for a long range.
BENCHMARK(BM_StreamDecode)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_StreamDecodePortable)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_StreamDecodeReference)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_CountCR)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_CountCRPortable)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_CountCRPlain)->Arg(4000)->Arg(1 << 20);
BENCHMARK_MAIN();
