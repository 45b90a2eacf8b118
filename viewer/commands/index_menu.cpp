// I: the document's index as a framed list over the page. The selection and the
// scroll position outlive the menu; only the start-up and a change of the row count
// reset them.
#include "viewer/commands/index_menu.h"

#include <cstdio>

#include "format/doc_format.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/index_reader.h"

namespace {

constexpr int kBoxLeft = 14, kBoxTop = 6, kBoxRight = 67;
constexpr int kListColumn = 15;

int lastListRow(void) { return gViewer.screenRows - 6; }
int listRows(void) { return gViewer.screenRows - 12; }
// The visible records are read in one go into the scan buffer.
static_assert((kScreenMaxRows - 12) * kIndexEntrySize <= int(sizeof ViewerScratch::scanBuffer));

// Fresh positions when the kept ones do not fit this index and this screen (they
// always do unless the state was changed behind the menu's back).
void checkPosition(int32_t count) {
  const ViewerState& v = gViewer;
  bool fits = v.indexSelected >= 1 && v.indexSelected <= count && v.indexCursorRow >= kIndexFirstListRow &&
              v.indexCursorRow <= lastListRow() && v.indexFirst >= 0 &&
              v.indexCursorRow == kIndexFirstListRow + (v.indexSelected - 1 - v.indexFirst);
  if (!fits) resetIndexPosition();
}

void drawList(int box) {
  ViewerState& v = gViewer;
  if (v.indexFirst < 0) {
    v.indexCursorRow += v.indexFirst;
    v.indexFirst = 0;
  }
  int32_t shown = readIndexEntries(v.indexFirst, listRows(), gScratch.scanBuffer);
  for (int row = kIndexFirstListRow; row <= lastListRow(); row++) {
    int32_t i = row - kIndexFirstListRow;
    if (i < shown) decodeIndexTitle(gScratch.scanBuffer + i * kIndexEntrySize, gScratch.indexTitle);
    else snprintf(gScratch.indexTitle, sizeof gScratch.indexTitle, " ");
    snprintf(gScratch.lineText, sizeof gScratch.lineText, " %-50.50s ", gScratch.indexTitle);
    if (row == v.indexCursorRow) putTextAt(kListColumn, row, gScratch.lineText, 0, 7);
    else putTextAt(kListColumn, row, gScratch.lineText, 11, box);
  }
}

void selectLast(int32_t count) {
  ViewerState& v = gViewer;
  v.indexSelected = count;
  v.indexCursorRow = lastListRow();
  v.indexFirst = count - listRows();
}

// Enter: the view moves to the entry's target, no lower than the text start and no
// higher than the top of the last page. 0 when it moved, -1 for an entry without one.
int goToSelected(void) {
  ViewerState& v = gViewer;
  int32_t target = readIndexTarget(v.indexSelected - 1);
  if (target == -1) return -1;
  // 64-bit: a hostile target near the 32-bit limit must not wrap below the text.
  int64_t top = int64_t(v.textStart) + target;
  int64_t lastTop = int64_t(v.lastPageBreak) + 2;
  if (top < v.textStart) top = v.textStart;
  // Anything past the last page's break (its LF too) is the top of the last page.
  if (top > v.lastPageBreak) top = lastTop;
  v.topOffset = int32_t(top);
  return 0;
}

// Down and Up: the bar one entry on, the list scrolling under it at its ends. False
// at the last (first) entry.
bool barDown(int32_t count) {
  ViewerState& v = gViewer;
  if (v.indexSelected >= count) return false;
  v.indexSelected++;
  if (++v.indexCursorRow > lastListRow()) {
    v.indexCursorRow--;
    v.indexFirst++;
  }
  return true;
}

bool barUp(void) {
  ViewerState& v = gViewer;
  if (v.indexSelected <= 1) return false;
  v.indexSelected--;
  if (--v.indexCursorRow < kIndexFirstListRow) {
    v.indexCursorRow++;
    v.indexFirst--;
  }
  return true;
}

}  // namespace

void showIndexMenu(void) {
  ViewerState& v = gViewer;
  const int rows = v.screenRows;
  screenGetRect(1, 1, kScreenCols, rows, gScratch.screenSave);
  int32_t count = indexEntryCount();
  if (count <= 0) {
    screenPutRect(1, 1, kScreenCols, rows, gScratch.screenSave);
    return;
  }
  checkPosition(count);
  const int box = v.backColor == 1 ? 5 : 1;
  drawFrameBox(kBoxLeft, kBoxTop, kBoxRight, rows - 5, 15, box, 1);
  drawList(box);
  const int32_t step = rows - 13;
  for (;;) {
    const uint16_t key = waitForKey(true);
    // The terminal changed the row count while the menu waited: the page has been laid
    // out again under it and the positions reset, so the menu is gone.
    if (v.screenRows != rows) return;
    int column, row;
    if (mouseClickAt(key, &column, &row)) {
      // A click on a listed entry selects it and opens it as Enter does.
      int32_t entry = v.indexFirst + (row - kIndexFirstListRow) + 1;
      if (column < kListColumn || column > kBoxRight - 1 || row < kIndexFirstListRow || row > lastListRow() ||
          entry > count)
        continue;
      v.indexSelected = int16_t(entry);
      v.indexCursorRow = int16_t(row);
      if (goToSelected() != 0) {
        drawList(box);
        continue;
      }
      screenPutRect(1, 1, kScreenCols, rows, gScratch.screenSave);
      return;
    }
    // The wheel moves the bar three entries a notch, as Up and Down do.
    if (key == KEY_WHEEL_UP || key == KEY_WHEEL_DOWN) {
      bool down = key == KEY_WHEEL_DOWN;
      bool moved = false;
      for (int i = 0; i < 3; i++) moved = (down ? barDown(count) : barUp()) || moved;
      if (moved) drawList(box);
      continue;
    }
    switch (key) {
      case KEY_ESC: screenPutRect(1, 1, kScreenCols, rows, gScratch.screenSave); return;
      case KEY_ENTER:
        if (goToSelected() != 0) continue;
        screenPutRect(1, 1, kScreenCols, rows, gScratch.screenSave);
        return;
      case KEY_DOWN:
        if (!barDown(count)) continue;
        break;
      case KEY_UP:
        if (!barUp()) continue;
        break;
      case KEY_PGUP:
        v.indexSelected -= step;
        v.indexFirst -= step;
        if (v.indexSelected < 1) resetIndexPosition();
        break;
      case KEY_PGDN:
        v.indexSelected += step;
        v.indexFirst += step;
        if (v.indexSelected > count - step) selectLast(count);
        break;
      case KEY_HOME: resetIndexPosition(); break;
      case KEY_END: selectLast(count); break;
      default: continue;
    }
    drawList(box);
  }
}
