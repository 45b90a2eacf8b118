// J, S, C and the line counting of the viewer on one document, in-process on the
// headless screen, each command including its redraw. The document is a sealed viewer
// named by VRN_BENCH_DOC; bench/command_bench.sh builds a 1 GiB one with the words it
// asks for. Prints "name seconds" (best of VRN_BENCH_RUNS, default 3).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sealed_doc.h"
#include "format/seal.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/startup.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

double now(void) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<uint16_t> gQueue;
void typeKeys(const std::string& text) {
  gQueue.clear();
  for (char c : text) gQueue.push_back(keyOf(uint8_t(c)));
  gQueue.push_back(KEY_ENTER);
  keysUseQueue(gQueue.data(), int(gQueue.size()));
}

// The top of the text, and an empty search field (the prompt offers the last text).
void home(void) {
  memset(gViewer.searchText, 0, sizeof gViewer.searchText);
  gViewer.topOffset = gViewer.textStart;
  gViewer.topLine = 1;
  gViewer.columnShift = 0;
  drawPage();
}

// Best time of `runs` of op, with setup (untimed) before each.
template <typename Setup, typename Op>
double best(int runs, Setup setup, Op op) {
  double t = 1e9;
  for (int i = 0; i < runs; i++) {
    setup();
    double t0 = now();
    op();
    double d = now() - t0;
    if (d < t) t = d;
  }
  return t;
}

}  // namespace

int main(void) {
  const char* path = getenv("VRN_BENCH_DOC");
  const char* nearWord = getenv("VRN_BENCH_NEAR_END");  // occurs once, near the end
  const char* twiceWord = getenv("VRN_BENCH_TWICE");    // near the start and near the end
  const char* runsText = getenv("VRN_BENCH_RUNS");
  int runs = runsText ? atoi(runsText) : 3;
  if (!path || !nearWord || !twiceWord) {
    fprintf(stderr, "command_bench: set VRN_BENCH_DOC, VRN_BENCH_NEAR_END and VRN_BENCH_TWICE\n");
    return 2;
  }
  uint32_t offset = sealedOffset(path);
  gSealRecord.documentOffset = offset;
  gDocument.documentOffset = offset;
  snprintf(gDocument.path, sizeof gDocument.path, "%s", path);
  keysUseQueue(nullptr, 0);
  if (offset == 0 || viewerStart(SCREEN_HEADLESS, 25) != 0) {
    fprintf(stderr, "command_bench: %s does not open\n", path);
    return 2;
  }
  ViewerState& v = gViewer;

  int32_t lastPage = pageCount();
  int32_t line = 0;
  double jump = best(runs, home, [&] {
    typeKeys(std::to_string(lastPage));
    dispatchKey(keyOf('j'));
    line = v.topLine;
  });
  printf("jump_last_page %.4f\n", jump);
  printf("jump_line %d\n", line);

  double count = best(
      runs,
      [&] {
        home();
        v.savedTop = v.textStart;
        v.topOffset = v.lastPageBreak + 2;
      },
      [&] { countLinesForward(); });
  printf("count_whole %.4f\n", count);

  double search = best(runs, home, [&] {
    typeKeys(nearWord);
    dispatchKey(keyOf('s'));
    line = v.searchHit == 1 ? v.topLine : -1;
  });
  printf("search_near_end %.4f\n", search);
  printf("search_line %d\n", line);

  double cont = best(
      runs,
      [&] {
        home();
        typeKeys(twiceWord);
        dispatchKey(keyOf('s'));
      },
      [&] {
        dispatchKey(keyOf('c'));
        line = v.searchHit == 1 ? v.topLine : -1;
      });
  printf("continue_far %.4f\n", cont);
  printf("continue_line %d\n", line);

  double small = best(runs, home, [&] { dispatchKey(KEY_END); });
  printf("end_key %.6f\n", small);
  screenClose();
  return 0;
}
