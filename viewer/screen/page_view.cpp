#include "viewer/screen/page_view.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "format/byte_scan.h"
#include "format/text_marks.h"
#include "platform/screen.h"
#include "platform/unicode_text.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// State of the line being built: cells may count past kLineCells, and the two colours hold only
// until the line ends.
struct Layout {
  int row;
  int cells;
  int drawText, drawBack;
};

void appendCell(Layout* l, uint8_t ch) {
  // Cells beyond the buffer's 137 are dropped; they could never be shifted into view.
  if (l->cells < kLineCells) gScratch.lineCells[l->cells] = cp437Cell(ch, attrOf(l->drawText, l->drawBack));
  l->cells++;
}

// One character of a UTF-8 text: its cells, a mark on the cell before (its base), or
// nothing for the zero-width controls. A wide character that the buffer's end would cut
// is one blank cell.
void appendCharacter(Layout* l, uint32_t ch) {
  ScreenCell* cells = gScratch.lineCells;
  int width = unicodeCellWidth(ch);
  uint8_t attr = attrOf(l->drawText, l->drawBack);
  if (width == 0) {
    if (!unicodeIsMark(ch) || l->cells == 0 || l->cells > kLineCells) return;
    ScreenCell* base = &cells[l->cells - 1];
    if (base->part == CELL_TRAIL) base--;
    for (uint32_t& m : base->marks)
      if (m == 0) {
        m = ch;
        break;
      }
    return;
  }
  if (width == 1 || l->cells + 1 >= kLineCells) {
    if (l->cells < kLineCells) cells[l->cells] = unicodeCell(width == 1 ? ch : ' ', attr);
    l->cells += width;
    return;
  }
  cells[l->cells] = unicodeCell(ch, attr);
  cells[l->cells].part = CELL_LEAD;
  cells[l->cells + 1] = unicodeCell(0, attr);
  cells[l->cells + 1].part = CELL_TRAIL;
  l->cells += 2;
}

// A half of a wide character that an edge cuts off shows as a blank.
void blankCutHalf(ScreenCell* c) {
  if (c->part != CELL_SINGLE) *c = unicodeCell(' ', c->attr);
}

// Finishes the line in lineCells and shows it; false once the text rows are full.
bool endLine(Layout* l) {
  ViewerState& v = gViewer;
  ScreenCell* cells = gScratch.lineCells;
  // The keys reach 56; a search may go one further, to show a hit that ends in the
  // last cell. Nothing lies beyond that.
  constexpr int kMostShift = kLineCells - kScreenCols;
  int shift = v.columnShift < 0 ? 0 : (v.columnShift > kMostShift ? kMostShift : v.columnShift);
  uint8_t markerAttr = attrOf(v.barTextColor, v.backColor);
  if (l->cells > shift + kScreenCols) {
    if (cells[shift + 79].part == CELL_TRAIL) blankCutHalf(&cells[shift + 78]);
    cells[shift + 79] = cp437Cell(0xAF, markerAttr);
  }
  uint8_t blank = attrOf(v.textColor, v.backColor);
  for (int i = l->cells < kLineCells ? l->cells : kLineCells; i < kLineCells; i++) cells[i] = cp437Cell(' ', blank);
  if (shift > 0) {
    memmove(cells, cells + shift, size_t(kLineCells - shift) * sizeof(ScreenCell));
    cells[0] = cp437Cell(0xAE, markerAttr);
    if (cells[1].part == CELL_TRAIL) blankCutHalf(&cells[1]);  // its left half is under the marker
  }
  if (cells[kScreenCols - 1].part == CELL_LEAD) blankCutHalf(&cells[kScreenCols - 1]);  // straddles column 80
  screenPutRect(1, l->row, kScreenCols, l->row, cells);
  zeroFill(cells, int(sizeof gScratch.lineCells));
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
  const int32_t window = documentGeometry().window;
  zeroFill(v.pageWindow, window);
  v.pageWindow[window] = 0;
  int32_t end = add32(v.textStart, v.textLength);
  int32_t count = window;
  // Compared as 64-bit so that a damaged length cannot turn the test around.
  if (int64_t(v.topOffset) + window > int64_t(end)) count = int32_t(int64_t(end) - v.topOffset);
  if (count <= 0) return 0;
  if (count > window) count = window;
  if (window == kPageWindow) {
    int32_t got = readTextAt(v.topOffset, count, v.pageWindow);
    if (got < 0) got = 0;
    return got > count ? count : got;
  }
  // The large window of a UTF-8 document is read only as far as a page and the line
  // below it reach (every CR the keys look for): short lines need one small read. A
  // window without that many CRs is read whole, so every scan of it stays right.
  const int32_t crsWanted = v.screenRows - 1;
  TextReader r;
  if (textReaderOpen(&r, v.topOffset) != 0) return 0;
  int32_t got = 0, crs = 0;
  while (got < count && crs < crsWanted) {
    int32_t n = count - got < kPageWindow ? count - got : kPageWindow;
    int32_t read = textReaderRead(&r, v.pageWindow + got, n);
    if (read <= 0) break;
    crs += countByte(v.pageWindow + got, read, kCR);
    got += read;
    if (read < n) break;
  }
  textReaderClose(&r);
  return got;
}

int32_t currentPage(void) {
  int32_t perPage = gViewer.screenRows - 2;
  // With 25 rows a page is 23 lines: topLine 22 gives page 1, topLine 23 gives page 2.
  return add32(div32(gViewer.topLine, perPage), 1);
}

int32_t pageCount(void) {
  int32_t perPage = gViewer.screenRows - 2;
  int32_t pages = add32(div32(sub32(gViewer.totalLines, perPage - 1), perPage), 1);
  // A last page of long lines holds fewer lines, so its top can stand on a page past
  // the full-page count; End must not read "Page 5 of 4".
  int32_t shown = gViewer.lastPageLines;
  if (shown > 0 && shown < perPage) {
    int32_t last = add32(div32(sub32(gViewer.totalLines, shown - 1), perPage), 1);
    if (last > pages) pages = last;
  }
  return pages;
}

void checkPageWindow(void) {
#ifndef NDEBUG
  static uint8_t kept[kPageWindowMax + 1];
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
  zeroFill(gScratch.lineCells, int(sizeof gScratch.lineCells));
  const bool utf8 = documentIsUtf8();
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
    } else if (utf8 && b >= 0x80) {
      uint32_t ch = 0xFFFD;
      int used = decodeUtf8(w + i, size_t(n - i), &ch);
      if (used <= 0) used = 1, ch = 0xFFFD;  // a byte of no sequence, or one the window cut
      appendCharacter(&l, ch);
      i += used - 1;
    } else {
      appendCell(&l, b);
    }
  }
  if (l.row <= v.screenRows - 1) fillArea(1, l.row, kScreenCols, v.screenRows - 1, ' ', v.textColor, v.backColor);

  zeroFill(gScratch.lineText, sizeof gScratch.lineText);
  fillArea(50, v.screenRows, kScreenCols, v.screenRows, ' ', v.barBackColor, v.barBackColor);
  snprintf(gScratch.lineText, sizeof gScratch.lineText, "%s %ld %s %ld", gLanguage.pageLabel, long(currentPage()),
           gLanguage.pageOfLabel, long(pageCount()));
  int length = screenTextCells(gScratch.lineText);
  putTextAt(kScreenCols - length, v.screenRows, gScratch.lineText, v.barTextColor, v.barBackColor);
  checkViewerState();
}
