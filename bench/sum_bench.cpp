// Throughput of the file sum in memory, 60000-byte blocks as the checker reads them:
// the byte-by-byte reference and each kernel behind fileSumUpdate.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "format/file_sum.h"

namespace {

constexpr size_t kBlock = 60000;

std::vector<uint8_t> block(void) {
  std::vector<uint8_t> v(kBlock);
  std::mt19937 gen(7);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

void BM_SumReference(benchmark::State& state) {
  std::vector<uint8_t> data = block();
  FileSumState s;
  fileSumInit(&s);
  for (auto _ : state) {
    fileSumUpdateReference(&s, data.data(), data.size());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_SumReference);

void BM_SumKernel(benchmark::State& state) {
  if (fileSumSelectKernel(int(state.range(0))) != 0) {
    state.SkipWithError("kernel not supported by this CPU");
    return;
  }
  std::vector<uint8_t> data = block();
  FileSumState s;
  fileSumInit(&s);
  for (auto _ : state) {
    fileSumUpdate(&s, data.data(), data.size());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
  fileSumSelectKernel(kSumKernelAuto);
}
// 1 table, 2 SSE2, 3 AVX2
BENCHMARK(BM_SumKernel)->Arg(kSumKernelTable)->Arg(kSumKernelSse2)->Arg(kSumKernelAvx2);

}  // namespace

BENCHMARK_MAIN();
