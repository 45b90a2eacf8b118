// Line, page and sideways movement, and the move to a line start.
#include "viewer/screen/movement.h"

#include "docformat/byte_scan.h"
#include "viewer/screen/line_count.h"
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

// Lines longer than the look-backs (a raw text, an older build): the line starts
// lie further back, and are looked for there so the top and topLine stay exact.
constexpr int32_t kBackBlock = 16 * kPageWindow;
uint8_t backBlock[kBackBlock];

// Offset of the n-th CR (n >= 1) before `end`, counting back over the text bytes only;
// textStart - 2 when the text holds fewer.
int32_t crBefore(int32_t end, int32_t n) {
  const int32_t start = gViewer.textStart;
  int64_t at = end;
  while (at > start) {
    int32_t len = at - start < kBackBlock ? int32_t(at - start) : kBackBlock;
    int32_t from = int32_t(at - len);
    zeroFill(backBlock, len);
    readTextAt(from, len, backBlock);
    for (int32_t i = len - 1; i >= 0; i--)
      if (backBlock[i] == kCR && --n == 0) return add32(from, i);
    at = from;
  }
  return sub32(start, 2);
}

// The same forward: the n-th CR at or after `from`, or -1.
int32_t crFrom(int32_t from, int32_t n) {
  const ViewerState& v = gViewer;
  int32_t at = -1;
  int32_t distance = int32_t(int64_t(v.textStart) + v.textLength - from);
  return scanLineEnds(from, distance, n, &at) == n ? at : -1;
}

}  // namespace

int moveLineDown(void) {
  ViewerState& v = gViewer;
  checkPageWindow();
  if (v.topOffset > v.lastPageBreak) return 0;
  int32_t i = findByte(v.pageWindow, kPageWindow, kCR);
  if (i < 0) {
    int32_t cr = crFrom(add32(v.topOffset, kPageWindow), 1);
    if (cr < 0) return 0;
    i = sub32(cr, v.topOffset);
  }
  v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, 1);
  return 1;
}

int moveLineUp(void) {
  ViewerState& v = gViewer;
  v.topOffset = sub32(v.topOffset, kLineUpBack);
  int32_t i = lastCrAtTop();
  if (i < 0 && v.topOffset > v.textStart) v.topOffset = crBefore(v.topOffset, 1);
  else v.topOffset = add32(v.topOffset, i);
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
  if (count < step) {
    int32_t cr = crFrom(add32(v.topOffset, kPageWindow), step - count);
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
  ViewerState& v = gViewer;
  int32_t step = pageStep();
  v.topOffset = sub32(v.topOffset, kPageUpBack);
  zeroFill(v.pageWindow, kPageWindow);
  readTextAt(v.topOffset, kPageWindow, v.pageWindow);
  int32_t count = 0;
  int32_t j = kPageWindow - 1;
  for (; j >= 0; j--)
    if (v.pageWindow[j] == kCR && ++count >= step) break;
  if (j < 0 && v.topOffset > v.textStart) v.topOffset = crBefore(v.topOffset, step - count);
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

void moveTopToLineStart(void) {
  ViewerState& v = gViewer;
  v.topOffset = sub32(v.topOffset, kLineLimit);
  int32_t i = lastCrAtTop();
  v.topOffset = add32(v.topOffset, i);
  v.matchColumn = int16_t(v.matchColumn + (kLineLimit - 2 - i));
  if (v.topOffset <= v.textStart) v.topOffset = sub32(v.textStart, 2);
  v.topOffset = add32(v.topOffset, 2);
}
