// Line, page and sideways movement, and the look-back for a line start.
#include "viewer/screen/movement.h"

#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

int32_t pageStep(void) { return gViewer.screenRows - 3; }

// A full last page's top line is the page step above the last line; a last page of
// long lines holds fewer.
void toLastPage(void) {
  gViewer.topOffset = add32(gViewer.lastPageBreak, 2);
  gViewer.topLine = sub32(gViewer.totalLines, gViewer.lastPageLines - 1);
}

// Lines longer than the look-backs (a raw text, an older build): the line starts
// lie further back, and are looked for there so the top and topLine stay exact.
int32_t crBefore(int32_t end, int32_t n) { return scanLineEndsBack(gViewer.textStart, end, n); }

// The same forward: the n-th CR at or after `from`, or -1.
int32_t crFrom(int32_t from, int32_t n) {
  const ViewerState& v = gViewer;
  int32_t at = -1;
  int32_t distance = int32_t(int64_t(v.textStart) + v.textLength - from);
  return scanLineEnds(from, distance, n, &at) == n ? at : -1;
}

}  // namespace

int32_t lastLineEndBefore(int32_t offset) {
  const PageGeometry& g = documentGeometry();
  int32_t at = sub32(offset, g.lineLimit);
  zeroFill(gScratch.lineBytes, g.lineLimit);
  readTextAt(at, g.lineLimit, gScratch.lineBytes);
  return add32(at, nthLineEndBack(gScratch.lineBytes, g.lineLimit, 1));
}

int moveLineDown(void) {
  const PageGeometry& g = documentGeometry();
  ViewerState& v = gViewer;
  checkPageWindow();
  if (v.topOffset > v.lastPageBreak) return 0;
  int32_t i = nthLineEnd(v.pageWindow, g.window, 1);
  if (i < 0) {
    int32_t cr = crFrom(add32(v.topOffset, g.window), 1);
    if (cr < 0) return 0;
    i = sub32(cr, v.topOffset);
  }
  v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, 1);
  // A line longer than the window can end beyond the last page's top (which the
  // measurement then puts inside it): the last page, as Page Down leaves it.
  if (v.topOffset > add32(v.lastPageBreak, 2)) toLastPage();
  return 1;
}

int moveLineUp(void) {
  const PageGeometry& g = documentGeometry();
  ViewerState& v = gViewer;
  // The line above ends 2 bytes before the top: its start is looked for behind its last
  // character.
  const int32_t lastByte = sub32(v.topOffset, g.lineUpBack - g.lineLimit);
  v.topOffset = sub32(v.topOffset, g.lineUpBack);
  int32_t cr = lastLineEndBefore(lastByte);
  if (cr < v.topOffset && v.topOffset > v.textStart) v.topOffset = crBefore(v.topOffset, 1);
  else v.topOffset = cr;
  v.topLine = sub32(v.topLine, 1);
  if (v.topOffset < v.textStart) {
    v.topOffset = sub32(v.textStart, 2);
    v.topLine = 1;
  }
  v.topOffset = add32(v.topOffset, 2);
  return 1;
}

int moveHome(void) {
  gViewer.topOffset = gViewer.textStart;
  gViewer.topLine = 1;
  return 1;
}

int moveEnd(void) {
  toLastPage();
  return 1;
}

int movePageDown(void) {
  const PageGeometry& g = documentGeometry();
  ViewerState& v = gViewer;
  checkPageWindow();
  int32_t step = pageStep();
  int32_t i = nthLineEnd(v.pageWindow, g.window, step);
  if (i < 0) {
    int32_t count = countLineEnds(v.pageWindow, g.window);
    int32_t cr = crFrom(add32(v.topOffset, g.window), step - count);
    if (cr < 0) {
      toLastPage();
      return 1;
    }
    i = sub32(cr, v.topOffset);
  }
  v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, step);
  if (v.topOffset > v.lastPageBreak) toLastPage();
  return 1;
}

int movePageUp(void) {
  const PageGeometry& g = documentGeometry();
  ViewerState& v = gViewer;
  int32_t step = pageStep();
  v.topOffset = sub32(v.topOffset, g.pageUpBack);
  zeroFill(v.pageWindow, g.window);
  readTextAt(v.topOffset, g.window, v.pageWindow);
  int32_t j = nthLineEndBack(v.pageWindow, g.window, step);
  if (j < 0 && v.topOffset > v.textStart)
    v.topOffset = crBefore(v.topOffset, step - countLineEnds(v.pageWindow, g.window));
  else v.topOffset = add32(v.topOffset, j);
  v.topLine = sub32(v.topLine, step);
  if (v.topOffset <= v.textStart) {
    v.topOffset = sub32(v.textStart, 2);
    v.topLine = 1;
  }
  v.topOffset = add32(v.topOffset, 2);
  return 1;
}

int shiftRight(void) {
  if (gViewer.columnShift >= kMaxColumnShift) return 0;
  gViewer.columnShift++;
  return 1;
}

int shiftLeft(void) {
  if (gViewer.columnShift <= 0) return 0;
  gViewer.columnShift--;
  return 1;
}

int shiftFullRight(void) {
  gViewer.columnShift = kMaxColumnShift;
  return 1;
}

int shiftFullLeft(void) {
  gViewer.columnShift = 0;
  return 1;
}

int32_t lineStartBefore(int32_t offset) {
  int32_t cr = lastLineEndBefore(offset);
  return cr <= gViewer.textStart ? gViewer.textStart : add32(cr, 2);
}
