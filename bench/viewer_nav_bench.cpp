// Start-up and every movement key of the viewer on one document, drawn on the headless
// screen. The document is a sealed viewer named by VRN_BENCH_DOC (bench/viewer_bench.sh
// builds a 10 KB and a 1 GiB one, each with an index of 10,000 entries); each
// operation includes its redraw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/sealed_doc.h"
#include "format/byte_scan.h"
#include "format/seal.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/startup.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

const char* docPath(void) {
  const char* p = getenv("VRN_BENCH_DOC");
  return p ? p : "";
}

uint32_t gOffset = 0;

bool start(void) {
  screenClose();
  memset(&gViewer, 0, sizeof gViewer);
  gSealRecord.documentOffset = gOffset;
  gDocument.documentOffset = gOffset;
  snprintf(gDocument.path, sizeof gDocument.path, "%s", docPath());
  keysUseQueue(nullptr, 0);
  if (viewerStart(SCREEN_HEADLESS, 25) != 0) return false;
  drawPage();
  return true;
}

struct Position {
  int32_t topOffset, topLine;
  int16_t columnShift;
};

Position here(void) { return {gViewer.topOffset, gViewer.topLine, gViewer.columnShift}; }

void goTo(const Position& p) {
  gViewer.topOffset = p.topOffset;
  gViewer.topLine = p.topLine;
  gViewer.columnShift = p.columnShift;
  drawPage();
}

void BM_Startup(benchmark::State& state) {
  for (auto _ : state) {
    if (!start()) state.SkipWithError("the document does not open");
  }
}

// One key from a fixed position, the position put back (untimed) before each press.
void keyFrom(benchmark::State& state, uint16_t key, const Position& from) {
  for (auto _ : state) {
    state.PauseTiming();
    goTo(from);
    state.ResumeTiming();
    dispatchKey(key);
  }
}

Position home(void) { return {gViewer.textStart, 1, 0}; }

// A few pages before the end: far from the start on a large document, and every
// movement is free to go both ways.
Position nearEnd(void) {
  goTo(home());
  dispatchKey(KEY_END);
  for (int i = 0; i < 3; i++) dispatchKey(KEY_PGUP);
  return here();
}

void BM_End(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_END, home());
}
void BM_Home(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_HOME, nearEnd());
}
void BM_PageDown(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_PGDN, nearEnd());
}
void BM_PageUp(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_PGUP, nearEnd());
}
void BM_Down(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_DOWN, nearEnd());
}
void BM_Up(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_UP, nearEnd());
}
void BM_Right(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_RIGHT, nearEnd());
}
void BM_CtrlRight(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  keyFrom(state, KEY_CTRL_RIGHT, nearEnd());
}

// A key of the loop that opens a command which then reads `inside` (and Esc once the
// queue runs dry): the command's whole run, its redraw included.
void commandFrom(benchmark::State& state, uint16_t key, const std::vector<uint16_t>& inside, const Position& from) {
  for (auto _ : state) {
    state.PauseTiming();
    goTo(from);
    keysUseQueue(inside.data(), int(inside.size()));
    state.ResumeTiming();
    dispatchKey(key);
  }
}

// F1 and the key that closes it.
void BM_HelpScreen(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  commandFrom(state, KEY_F1, {}, nearEnd());
}
// I opened and left with Esc, then the page redrawn.
void BM_IndexOpen(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  commandFrom(state, keyOf('I'), {}, nearEnd());
}
// I, End in the list (the last of the entries), Esc.
void BM_IndexEnd(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  commandFrom(state, keyOf('I'), {KEY_END}, nearEnd());
}

// S over the whole text for a word it does not hold (VRN_BENCH_SEARCH, in the
// document's encoding; default "no such words"), then the key that ends "not found".
void BM_Search(benchmark::State& state) {
  if (!start()) return state.SkipWithError("the document does not open");
  const char* word = getenv("VRN_BENCH_SEARCH");
  for (auto _ : state) {
    state.PauseTiming();
    goTo(home());
    snprintf(gViewer.searchText, sizeof gViewer.searchText, "%s", word ? word : "no such words");
    static const uint16_t kAccept[] = {KEY_ENTER, KEY_ESC};
    keysUseQueue(kAccept, 2);
    state.ResumeTiming();
    dispatchKey(keyOf('s'));
  }
}

}  // namespace

BENCHMARK(BM_Startup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_End)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Home)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Down)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Up)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Right)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CtrlRight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelpScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gOffset = sealedOffset(docPath());
  if (gOffset == 0) {
    fprintf(stderr, "viewer_nav_bench: set VRN_BENCH_DOC to a sealed viewer with a document\n");
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
