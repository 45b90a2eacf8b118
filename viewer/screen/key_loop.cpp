/*
 * Turns keys into changes of the page's position, shift, colours or mode, and redraws when a
 * handler reports a change. The top of the page is kept twice in gViewer, as the byte offset
 * topOffset and the line number topLine, and the moves keep the two in step. A line start is found
 * by looking for a CR and going two bytes past it. After a jump that set topOffset alone, the
 * countLines functions correct topLine from savedTop, which must hold the old top.
 */
#include "viewer/screen/key_loop.h"

#include "console/keys.h"
#include "viewer/screen/colours_mode_exit.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/wrap32.h"
#include "viewer/store/document.h"

namespace {

constexpr int kWindow = 4000;
constexpr int kLineBytes = 274;
constexpr int kMaxShift = 56;
constexpr int kCountBlock = 4000;

// Letter keys arrive with their own scan code, so each case is its own code.
enum : uint16_t {
  // Scan code in the high byte, character in the low one: o and O share 0x18 and differ in 0x6F
  // and 0x4F.
  KEY_LOWER_O = 0x186F,
  KEY_UPPER_O = 0x184F,
  KEY_LOWER_F = 0x2166,
  KEY_UPPER_F = 0x2146,
  KEY_LOWER_B = 0x3062,
  KEY_UPPER_B = 0x3042,
  KEY_LOWER_M = 0x326D,
  KEY_UPPER_M = 0x324D,
};

// With 25 rows a page step is 22 lines.
int32_t pageStep(void) { return gViewer.screenRows - 3; }

void toLastPage(void) {
  gViewer.topOffset = add32(gViewer.lastPageBreak, 2);
  gViewer.topLine = sub32(gViewer.totalLines, pageStep());
}

// CRs in [from, from + distance), read in blocks with the stream running on.
int32_t countCrs(int32_t from, int32_t distance) {
  ViewerState& v = gViewer;
  zeroFill(v.countBuffer, sizeof v.countBuffer);
  TextReader r;
  // A text that can't be opened counts as no CRs, which leaves the caller's topLine unchanged.
  if (textReaderOpen(&r, from) != 0) return 0;
  int32_t crs = 0;
  int32_t left = distance;
  while (left > 0) {
    // A distance of 9000 is read as 4000, 4000 and 1000 bytes; a short read ends the count with
    // what was found so far.
    int32_t want = left < kCountBlock ? left : kCountBlock;
    int32_t got = textReaderRead(&r, v.countBuffer, want);
    if (got <= 0) break;
    if (got > want) got = want;
    crs += countByte(v.countBuffer, got, 13);
    left -= want;
    if (got < want) break;
  }
  textReaderClose(&r);
  return crs;
}

}  // namespace

int moveLineDown(void) {
  ViewerState& v = gViewer;
  if (v.topOffset > v.lastPageBreak) return 0;
  // Relies on pageWindow holding the text from topOffset on, so the first CR ends the top line.
  int32_t i = findByte(v.pageWindow, kWindow, 13);
  if (i >= 0) v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, 1);
  return 1;
}

int moveLineUp(void) {
  ViewerState& v = gViewer;
  // 274 bytes are read, ending four bytes before the top. This leaves out the CR that ends the
  // line above, so the backward scan finds the one before it. From top 1000 the window is 723 to
  // 996; a CR at 986 is index 263, and the new top is 988.
  v.topOffset = sub32(v.topOffset, 277);
  zeroFill(v.lineCells, kLineBytes);
  readTextAt(v.topOffset, kLineBytes, v.lineCells);
  int32_t i = kLineBytes - 1;
  while (i >= 0 && v.lineCells[i] != 13) i--;
  v.topOffset = add32(v.topOffset, i);
  v.topLine = sub32(v.topLine, 1);
  // Landing before the text means the first line was reached; textStart - 2 cancels the + 2 below.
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
  int32_t step = pageStep();
  int32_t count = 0;
  int32_t i = 0;
  for (; i < kWindow; i++)
    if (v.pageWindow[i] == 13 && ++count >= step) break;
  // The loop stopped on the CR that ends the last line of the step, so the new top is two bytes
  // on.
  v.topOffset = add32(v.topOffset, i + 2);
  v.topLine = add32(v.topLine, step);
  if (v.topOffset > v.lastPageBreak) toLastPage();
  return 1;
}

int movePageUp(void) {
  ViewerState& v = gViewer;
  int32_t step = pageStep();
  // The same distance as in moveLineUp: the window ends four bytes before the top, and the CR
  // number step from its end lies before the new top line. pageWindow now holds earlier text, so
  // the page must be redrawn before a move down reads it.
  v.topOffset = sub32(v.topOffset, kWindow + 3);
  zeroFill(v.pageWindow, kWindow);
  readTextAt(v.topOffset, kWindow, v.pageWindow);
  int32_t count = 0;
  int32_t j = kWindow - 1;
  for (; j >= 0; j--)
    if (v.pageWindow[j] == 13 && ++count >= step) break;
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
  // Returning 0 at the limit spares a redraw.
  if (gViewer.columnShift >= kMaxShift) return 0;
  gViewer.columnShift++;
  return 1;
}

int shiftLeft(void) {
  if (gViewer.columnShift <= 0) return 0;
  gViewer.columnShift--;
  return 1;
}

int shiftFullRight(void) {
  gViewer.columnShift = kMaxShift;
  return 1;
}

int shiftFullLeft(void) {
  gViewer.columnShift = 0;
  return 1;
}

void countLinesForward(void) {
  ViewerState& v = gViewer;
  // Each CR between the old and new top is one line passed.
  v.topLine = add32(v.topLine, countCrs(v.savedTop, sub32(v.topOffset, v.savedTop)));
}

void countLinesBack(void) {
  ViewerState& v = gViewer;
  v.topLine = sub32(v.topLine, countCrs(v.topOffset, sub32(v.savedTop, v.topOffset)));
}

void moveTopToLineStart(void) {
  ViewerState& v = gViewer;
  // Here the window ends right before the top, which may lie in the middle of a line.
  v.topOffset = sub32(v.topOffset, kLineBytes);
  zeroFill(v.lineCells, kLineBytes);
  readTextAt(v.topOffset, kLineBytes, v.lineCells);
  int32_t i = kLineBytes - 1;
  while (i >= 0 && v.lineCells[i] != 13) i--;
  v.topOffset = add32(v.topOffset, i);
  // The line starts at index i + 2 of 274, so the old top was 272 - i bytes into it: a CR at index
  // 262 adds 10 to the column.
  v.matchColumn = int16_t(v.matchColumn + (272 - i));
  if (v.topOffset <= v.textStart) v.topOffset = sub32(v.textStart, 2);
  v.topOffset = add32(v.topOffset, 2);
}

int dispatchKey(uint16_t key) {
  int redraw = 0;
  switch (key) {
    case KEY_ESC:
      exitViewer();
      return 1;
    case KEY_DOWN: redraw = moveLineDown(); break;
    case KEY_UP: redraw = moveLineUp(); break;
    case KEY_HOME: redraw = moveHome(); break;
    case KEY_END: redraw = moveEnd(); break;
    case KEY_PGDN: redraw = movePageDown(); break;
    case KEY_PGUP: redraw = movePageUp(); break;
    case KEY_RIGHT: redraw = shiftRight(); break;
    case KEY_LEFT: redraw = shiftLeft(); break;
    case KEY_CTRL_RIGHT: redraw = shiftFullRight(); break;
    case KEY_CTRL_LEFT: redraw = shiftFullLeft(); break;
    case KEY_LOWER_O:
    case KEY_UPPER_O:
      restoreDocumentColors();
      redraw = 1;
      break;
    case KEY_LOWER_F:
      nextTextColor();
      redraw = 1;
      break;
    case KEY_UPPER_F:
      previousTextColor();
      redraw = 1;
      break;
    case KEY_LOWER_B:
      nextBackColor();
      redraw = 1;
      break;
    case KEY_UPPER_B:
      previousBackColor();
      redraw = 1;
      break;
    case KEY_LOWER_M:
    case KEY_UPPER_M:
      // The switch draws the page itself, so redraw stays 0.
      if (!(gDocHeader.flags & DOC_FONT)) switchScreenMode();
      break;
    default:
      break;
  }
  if (redraw) drawPage();
  return 0;
}

void runKeyLoop(void) {
  drawPage();
  for (;;) {
    gViewer.lastKey = readBiosKey();
    if (dispatchKey(gViewer.lastKey)) return;
  }
}
