// The corpus check's walk through a built document: opened as the viewer opens its own
// file (on the headless screen, 25 rows), Down to the last page line by line, then Up
// as many times: the top must reach the last page's top line and come back to the
// first screen, cell for cell. One "ok PATH" or "FAIL PATH: why" per document.
// Usage: doc_walk VRN_DOC.EXE...
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

bool walk(const char* path, char* why, size_t cap) {
  if (openDocument(path, 25) != 0) {
    snprintf(why, cap, "does not open");
    return false;
  }
  drawPage();
  const std::vector<uint8_t> first = screenBytes();
  const int32_t lastTop = gViewer.totalLines > 22 ? gViewer.totalLines - 22 : 1;
  int32_t steps = 0;
  while (gViewer.topLine < lastTop && steps <= gViewer.totalLines) {
    int32_t before = gViewer.topLine;
    pressKeys({KEY_DOWN});
    steps++;
    if (gViewer.topLine != before + 1) {
      snprintf(why, cap, "Down at line %d went to line %d", int(before), int(gViewer.topLine));
      return false;
    }
  }
  if (gViewer.topLine != lastTop) {
    snprintf(why, cap, "%d Downs ended at line %d, not %d", int(steps), int(gViewer.topLine), int(lastTop));
    return false;
  }
  for (int32_t i = 0; i < steps; i++) pressKeys({KEY_UP});
  if (gViewer.topLine != 1 || gViewer.topOffset != gViewer.textStart) {
    snprintf(why, cap, "%d Ups ended at line %d", int(steps), int(gViewer.topLine));
    return false;
  }
  if (screenBytes() != first) {
    snprintf(why, cap, "Down then Up did not give back the first screen");
    return false;
  }
  closeDocument();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; i++) {
    char why[160] = "";
    bool ok = walk(argv[i], why, sizeof why);
    if (!ok) {
      closeDocument();
      failed++;
    }
    printf(ok ? "ok %s\n" : "FAIL %s: %s\n", argv[i], why);
  }
  return failed == 0 ? 0 : 1;
}
