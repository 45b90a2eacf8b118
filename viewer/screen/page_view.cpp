#include "viewer/screen/page_view.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "format/text_marks.h"
#include "platform/screen.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

struct Layout {
  int row;
  int cells;
  int drawText, drawBack;
};

void appendCell(Layout* l, uint8_t ch) {
  // Cells beyond the buffer's 137 are dropped; they could never be shifted into view.
  if (l->cells < kLineCells) {
    gScratch.lineCells[l->cells * 2] = ch;
    gScratch.lineCells[l->cells * 2 + 1] = attrOf(l->drawText, l->drawBack);
  }
  l->cells++;
}

// Finishes the line in lineCells and shows it; false once the text rows are full.
bool endLine(Layout* l) {
  ViewerState& v = gViewer;
  uint8_t* cells = gScratch.lineCells;
  // The keys reach 56; a search may go one further, to show a hit that ends in the
  // last cell. Nothing lies beyond that.
  constexpr int kMostShift = kLineCells - kScreenCols;
  int shift = v.columnShift < 0 ? 0 : (v.columnShift > kMostShift ? kMostShift : v.columnShift);
  uint8_t markerAttr = attrOf(v.barTextColor, v.backColor);
  if (l->cells > shift + kScreenCols) {
    cells[(shift + 79) * 2] = 0xAF;
    cells[(shift + 79) * 2 + 1] = markerAttr;
  }
  uint8_t blank = attrOf(v.textColor, v.backColor);
  for (int i = l->cells < kLineCells ? l->cells : kLineCells; i < kLineCells; i++) {
    cells[i * 2] = ' ';
    cells[i * 2 + 1] = blank;
  }
  if (shift > 0) {
    memmove(cells, cells + shift * 2, size_t(kLineCells - shift) * 2);
    cells[0] = 0xAE;
    cells[1] = markerAttr;
  }
  screenPutRect(1, l->row, kScreenCols, l->row, cells);
  zeroFill(cells, kLineCells * 2);
  l->row++;
  if (l->row > v.screenRows - 1) return false;
  l->drawText = v.textColor;
  l->drawBack = v.backColor;
  l->cells = 0;
  return true;
}

}  // namespace

void drawBars(void) {
  ViewerState& v = gViewer;
  fillArea(1, 1, kScreenCols, 1, ' ', v.barBackColor, v.barBackColor);
  fillArea(1, v.screenRows, kScreenCols, v.screenRows, ' ', v.barBackColor, v.barBackColor);
  putTextCentered(1, gDocument.header.title, v.barTextColor, v.barBackColor);
  snprintf(gScratch.lineText, sizeof gScratch.lineText, "ESC - %s, F1 - %s", gLanguage.escLabel, gLanguage.helpLabel);
  putTextAt(1, v.screenRows, gScratch.lineText, v.barTextColor, v.barBackColor);
}

int32_t loadPageWindow(void) {
  ViewerState& v = gViewer;
  zeroFill(v.pageWindow, kPageWindow);
  v.pageWindow[kPageWindow] = 0;
  int32_t end = add32(v.textStart, v.textLength);
  int32_t count = kPageWindow;
  // Compared as 64-bit so that a damaged length cannot turn the test around.
  if (int64_t(v.topOffset) + kPageWindow > int64_t(end)) count = int32_t(int64_t(end) - v.topOffset);
  if (count <= 0) return 0;
  if (count > kPageWindow) count = kPageWindow;
  int32_t got = readTextAt(v.topOffset, count, v.pageWindow);
  if (got < 0) got = 0;
  if (got > count) got = count;
  return got;
}

int32_t currentPage(void) {
  int32_t perPage = gViewer.screenRows - 2;
  return add32(div32(gViewer.topLine, perPage), 1);
}

int32_t pageCount(void) {
  int32_t perPage = gViewer.screenRows - 2;
  return add32(div32(sub32(gViewer.totalLines, perPage - 1), perPage), 1);
}

void checkPageWindow(void) {
#ifndef NDEBUG
  static uint8_t kept[kPageWindow + 1];
  ViewerState& v = gViewer;
  memcpy(kept, v.pageWindow, sizeof kept);
  loadPageWindow();
  bool same = memcmp(kept, v.pageWindow, sizeof kept) == 0;
  memcpy(v.pageWindow, kept, sizeof kept);
  assert(same && "pageWindow must hold the text at topOffset");
#endif
}

void drawPage(void) {
  ViewerState& v = gViewer;
  v.searchHit = SEARCH_NO_MARK;
  loadPageWindow();
  const uint8_t* w = v.pageWindow;
  int n = int(strlen(reinterpret_cast<const char*>(w)));
  zeroFill(gScratch.lineCells, kLineCells * 2);
  Layout l = {2, 0, v.textColor, v.backColor};
  bool rowsLeft = v.screenRows - 1 >= 2;
  for (int i = 0; rowsLeft && i <= n; i++) {
    uint8_t b = w[i];
    TextMark mark = textMarkAt(w + i, size_t(n - i));
    if (b == kCR || b == 10 || b == 0) {
      rowsLeft = endLine(&l);
      if (b == kCR) i++;
    } else if (b == 9) {
      for (int k = 0; k < 8; k++) appendCell(&l, ' ');
    } else if (mark.kind == TEXT_COLOR_CHANGE) {
      // Letters that lie past the window's end change nothing.
      int fg = i + 2 < n ? colorChangeForeground(w[i + 2]) : kMarkKeepsColor;
      int bg = i + 3 < n ? colorChangeBackground(w[i + 3]) : kMarkKeepsColor;
      if (fg >= 0) l.drawText = fg;
      else if (fg == kMarkOwnColor) l.drawText = v.textColor;
      if (bg >= 0) l.drawBack = bg;
      else if (bg == kMarkOwnColor) l.drawBack = v.backColor;
      // Never step over the terminating zero: the last line must still be ended.
      i += (mark.length < n - i ? mark.length : n - i) - 1;
    } else if (mark.kind == TEXT_COLOR_RESET) {
      l.drawText = v.textColor;
      l.drawBack = v.backColor;
      i += mark.length - 1;
    } else if (mark.kind == TEXT_HIDDEN_MARK) {
      i += mark.length - 1;
    } else {
      appendCell(&l, b);
    }
  }
  if (l.row <= v.screenRows - 1) fillArea(1, l.row, kScreenCols, v.screenRows - 1, ' ', v.textColor, v.backColor);

  zeroFill(gScratch.lineText, sizeof gScratch.lineText);
  fillArea(50, v.screenRows, kScreenCols, v.screenRows, ' ', v.barBackColor, v.barBackColor);
  snprintf(gScratch.lineText, sizeof gScratch.lineText, "%s %ld %s %ld", gLanguage.pageLabel, long(currentPage()),
           gLanguage.pageOfLabel, long(pageCount()));
  int length = int(strlen(gScratch.lineText));
  putTextAt(kScreenCols - length, v.screenRows, gScratch.lineText, v.barTextColor, v.barBackColor);
  checkViewerState();
}
