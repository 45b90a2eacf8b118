/*
 * Draws text, filled areas and framed boxes on the text screen. Rectangles are clipped, composed
 * in gRectBuffer and handed to screenPutRect whole, while text goes out through the colour and
 * cursor calls. The buffer is shared, so each drawing must be written out before the next one
 * fills it. bottomAlert builds on these to lay a message over the status row and take it away
 * again.
 */
#include "viewer/screen/window_primitives.h"

#include <algorithm>
#include <cstring>

#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/language.h"

namespace {

// Rectangle of at most 80 x 50 cells, built whole and written in one copy.
ScreenCell gRectBuffer[kScreenCols * kScreenMaxRows];

// Keeps a rectangle on the 80 x 50 video memory; false when nothing of it is left.
bool clipRect(int* left, int* top, int* right, int* bottom) {
  // Must come before the clamping: columns 83 to 85 would otherwise clamp to 80 and paint the last
  // column.
  if (*left > *right || *top > *bottom || *left > kScreenCols || *right < 1 || *top > kScreenMaxRows || *bottom < 1)
    return false;
  *left = std::clamp(*left, 1, kScreenCols);
  *right = std::clamp(*right, 1, kScreenCols);
  *top = std::clamp(*top, 1, kScreenMaxRows);
  *bottom = std::clamp(*bottom, 1, kScreenMaxRows);
  return true;
}

void putCell(ScreenCell* cells, int index, uint8_t ch, uint8_t attr) { cells[index] = cp437Cell(ch, attr); }

}  // namespace

void zeroFill(void* buffer, int count) {
  // A negative count would turn into an enormous size_t.
  if (count > 0) memset(buffer, 0, size_t(count));
}

void beep(void) { screenBeep(); }

void putTextAt(int column, int row, const char* text, int foreground, int background) {
  screenSetColors(foreground, background);
  screenGotoXY(column, row);
  screenPutText(text);
}

void putTextCentered(int row, const char* text, int foreground, int background) {
  // Counted in screen cells: a text of 20 starts at (80 - 20) / 2 + 1 = 31.
  int length = screenTextCells(text);
  putTextAt((kScreenCols - length) / 2 + 1, row, text, foreground, background);
}

void fillArea(int left, int top, int right, int bottom, uint8_t character, int foreground, int background) {
  if (!clipRect(&left, &top, &right, &bottom)) return;
  // Clipping keeps this within 80 x 50 = 4000, the size of gRectBuffer.
  int cells = (right - left + 1) * (bottom - top + 1);
  uint8_t attr = attrOf(foreground, background);
  for (int i = 0; i < cells; i++) putCell(gRectBuffer, i, character, attr);
  screenPutRect(left, top, right, bottom, gRectBuffer);
}

void drawFrameBox(int left, int top, int right, int bottom, int frameForeground, int background, int shadow) {
  // The frame follows the clipped rectangle, so a box reaching past column 80 still closes there.
  if (!clipRect(&left, &top, &right, &bottom)) return;
  int width = right - left + 1;
  int height = bottom - top + 1;
  uint8_t blank = attrOf(background, background);
  uint8_t frame = attrOf(frameForeground, background);
  for (int i = 0; i < width * height; i++) putCell(gRectBuffer, i, ' ', blank);
  for (int x = 0; x < width; x++) {
    putCell(gRectBuffer, x, 0xCD, frame);
    putCell(gRectBuffer, (height - 1) * width + x, 0xCD, frame);
  }
  for (int y = 1; y < height - 1; y++) {
    putCell(gRectBuffer, y * width, 0xBA, frame);
    putCell(gRectBuffer, y * width + width - 1, 0xBA, frame);
  }
  // Corners go last, over the ends of the edges drawn above.
  putCell(gRectBuffer, 0, 0xC9, frame);
  putCell(gRectBuffer, width - 1, 0xBB, frame);
  putCell(gRectBuffer, (height - 1) * width, 0xC8, frame);
  putCell(gRectBuffer, height * width - 1, 0xBC, frame);
  screenPutRect(left, top, right, bottom, gRectBuffer);
  if (shadow != 1) return;
  // The shadow keeps the characters under it and greys them.
  int sl = left + 2, st = bottom + 1, sr = right + 2, sb = bottom + 1;
  // One row under the box, shifted right by two: columns 10 to 20 give 12 to 22. A box ending on
  // row 50 has none.
  if (clipRect(&sl, &st, &sr, &sb)) {
    int n = sr - sl + 1;
    screenGetRect(sl, st, sr, sb, gRectBuffer);
    for (int i = 0; i < n; i++) gRectBuffer[i].attr = 0x08;
    screenPutRect(sl, st, sr, sb, gRectBuffer);
  }
  // Two columns beside the box, from its second row to the row below it; the corner shared with
  // the lower strip just gets the same grey twice.
  sl = right + 1, st = top + 1, sr = right + 2, sb = bottom + 1;
  if (clipRect(&sl, &st, &sr, &sb)) {
    int n = (sr - sl + 1) * (sb - st + 1);
    screenGetRect(sl, st, sr, sb, gRectBuffer);
    for (int i = 0; i < n; i++) gRectBuffer[i].attr = 0x08;
    screenPutRect(sl, st, sr, sb, gRectBuffer);
  }
}

void bottomAlert(void) {
  int rows = gViewer.screenRows;
  // Overwrites the start of screenSave, so a caller can't keep its own saved cells there across
  // this call.
  screenGetRect(1, rows, kScreenCols, rows, gScratch.screenSave);
  fillArea(1, rows, kScreenCols, rows, ' ', gViewer.barBackColor, gViewer.barBackColor);
  putTextAt(1, rows, gLanguage.printerErrorMessage, gViewer.barTextColor, gViewer.barBackColor);
  beep();
  // A new layout has drawn the bars again: the saved row is stale.
  if (waitForKey(false) == KEY_NONE) return;
  screenPutRect(1, rows, kScreenCols, rows, gScratch.screenSave);
}
