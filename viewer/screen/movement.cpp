// Line, page and sideways movement, and the move to a line start.
#include "viewer/screen/movement.h"

#include "docformat/byte_scan.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

int32_t pageStep(void) { return gViewer.screenRows - 3; }

void toLastPage(void) {
  gViewer.topOffset = add32(gViewer.lastPageBreak, 2);
  gViewer.topLine = sub32(gViewer.totalLines, pageStep());
}

// Reads kLineLimit bytes at topOffset into lineCells; the index of the last CR, or -1.
int32_t lastCrAtTop(void) {
  ViewerState& v = gViewer;
  zeroFill(v.lineCells, kLineLimit);
  readTextAt(v.topOffset, kLineLimit, v.lineCells);
  int32_t i = kLineLimit - 1;
  while (i >= 0 && v.lineCells[i] != kCR) i--;
  return i;
}

}  // namespace

int moveLineDown(void) {
  ViewerState& v = gViewer;
  checkPageWindow();
  if (v.topOffset > v.lastPageBreak) return 0;
  int32_t i = findByte(v.pageWindow, kPageWindow, kCR);
  if (i >= 0) v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, 1);
  return 1;
}

int moveLineUp(void) {
  ViewerState& v = gViewer;
  v.topOffset = sub32(v.topOffset, kLineUpBack);
  int32_t i = lastCrAtTop();
  v.topOffset = add32(v.topOffset, i);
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
  ViewerState& v = gViewer;
  checkPageWindow();
  int32_t step = pageStep();
  int32_t count = 0;
  int32_t i = 0;
  for (; i < kPageWindow; i++)
    if (v.pageWindow[i] == kCR && ++count >= step) break;
  v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, step);
  if (v.topOffset > v.lastPageBreak) toLastPage();
  return 1;
}

int movePageUp(void) {
  ViewerState& v = gViewer;
  int32_t step = pageStep();
  v.topOffset = sub32(v.topOffset, kPageUpBack);
  zeroFill(v.pageWindow, kPageWindow);
  readTextAt(v.topOffset, kPageWindow, v.pageWindow);
  int32_t count = 0;
  int32_t j = kPageWindow - 1;
  for (; j >= 0; j--)
    if (v.pageWindow[j] == kCR && ++count >= step) break;
  v.topOffset = add32(v.topOffset, j);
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

void moveTopToLineStart(void) {
  ViewerState& v = gViewer;
  v.topOffset = sub32(v.topOffset, kLineLimit);
  int32_t i = lastCrAtTop();
  v.topOffset = add32(v.topOffset, i);
  v.matchColumn = int16_t(v.matchColumn + (kLineLimit - 2 - i));
  if (v.topOffset <= v.textStart) v.topOffset = sub32(v.textStart, 2);
  v.topOffset = add32(v.topOffset, 2);
}
