// The search's scan over a whole document: the worst case of a filter that verifies
// (a repetitive text, a pattern that differs from it only near its end) beside a word
// that is not there, and a pattern against the matcher's own filter choice. The
// document is a sealed viewer named by VRN_BENCH_DOC (bench/search_bench.sh builds a
// 1 GiB one of lines of 130 'a', and one of lines of "ba").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/sealed_doc.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/commands/search.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/startup.h"
#include "viewer/store/doc_reader.h"

namespace {

bool open(void) {
  static bool opened = false;
  if (opened) return true;
  const char* path = getenv("VRN_BENCH_DOC");
  if (path == nullptr) return false;
  gDocument.documentOffset = sealedOffset(path);
  snprintf(gDocument.path, sizeof gDocument.path, "%s", path);
  keysUseQueue(nullptr, 0);
  opened = viewerStart(SCREEN_HEADLESS, 25) == 0;
  return opened;
}

void scan(benchmark::State& state, const std::string& text) {
  if (!open()) return state.SkipWithError("the document does not open (VRN_BENCH_DOC)");
  const int32_t end = gViewer.textStart + gViewer.textLength;
  for (auto _ : state) benchmark::DoNotOptimize(findText(gViewer.textStart, end, text.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * gViewer.textLength);
}

void BM_SearchMiss(benchmark::State& state) { scan(state, "vrnqz"); }
void BM_SearchWorstCase(benchmark::State& state) { scan(state, std::string(48, 'a') + "ba"); }
void BM_SearchAllButLast(benchmark::State& state) { scan(state, std::string(49, 'a') + "b"); }
// On a text of "ba" (VRN_BENCH_DOC naming that one): the filter's pair passes at every
// other position, so the linear matcher does the work.
void BM_SearchAgainstTheFilter(benchmark::State& state) { scan(state, std::string(48, 'a') + "ba"); }

}  // namespace

BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchAllButLast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchAgainstTheFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
