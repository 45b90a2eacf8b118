#include "platform/screen.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/screen_backend.h"
#include "platform/screen_render.h"

namespace {

struct Screen {
  uint8_t cells[kScreenMaxRows * kScreenCols * 2];
  int rows;
  int curX, curY;
  uint8_t attr;
  bool cursorVisible;
  bool open;
  ScreenBackendKind kind;
  int headlessRows;
  bool dirtyAll;
};
Screen gScr = {{0}, 25, 1, 1, 0x07, true, false, SCREEN_HEADLESS, 25, true};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint8_t* cellAt(int x, int y) { return gScr.cells + ((y - 1) * kScreenCols + (x - 1)) * 2; }

}  // namespace

int screenOpen(ScreenBackendKind kind, int headlessRows) {
  gScr.kind = kind;
  gScr.headlessRows = headlessRows;
  int rows = headlessRows;
  if (kind == SCREEN_TERMINAL) {
    if (terminalBackendOpen(&rows) != 0) return -1;
    keysSetRedrawHook(screenRedrawAll);
  }
  // A window shorter than the smallest layout starts with the normal mode's rows,
  // which the program lays out anew once the window is large enough.
  if (rows < kScreenMinRows) rows = kScreenNormalRows;
  gScr.rows = clampInt(rows, 1, kScreenMaxRows);
  gScr.open = true;
  gScr.dirtyAll = true;
  gScr.curX = gScr.curY = 1;
  return 0;
}

void screenClose(void) {
  if (!gScr.open) return;
  gScr.open = false;
  if (gScr.kind == SCREEN_TERMINAL) {
    keysSetRedrawHook(nullptr);
    terminalBackendClose();
  }
}

bool screenIsOpen(void) { return gScr.open; }

const char* screenOpenMessage(void) { return terminalBackendMessage(); }

int screenCheckTerminal(void) { return terminalBackendCheck(); }

int screenRows(void) { return gScr.rows; }

bool screenWithoutColor(void) { return noColorWanted(); }

int screenRowsForTextMode(int tall) {
  int wanted = tall ? 50 : 25;
  if (gScr.kind == SCREEN_TERMINAL) return clampInt(terminalBackendRowsFor(wanted), 1, kScreenMaxRows);
  return tall ? (gScr.headlessRows > 25 ? gScr.headlessRows : 50) : 25;
}

void screenSetTextMode(int tall) {
  gScr.rows = screenRowsForTextMode(tall);
  screenClear();
  gScr.dirtyAll = true;
}

void screenSetRows(int rows) {
  gScr.rows = clampInt(rows, 1, kScreenMaxRows);
  screenClear();
  gScr.dirtyAll = true;
}

void screenSetColors(int foreground, int background) {
  gScr.attr = uint8_t(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void screenClear(void) {
  for (int i = 0; i < kScreenMaxRows * kScreenCols; i++) {
    gScr.cells[i * 2] = ' ';
    gScr.cells[i * 2 + 1] = gScr.attr;
  }
  gScr.curX = gScr.curY = 1;
}

void screenGotoXY(int x, int y) {
  gScr.curX = clampInt(x, 1, kScreenCols);
  gScr.curY = clampInt(y, 1, gScr.rows);
}

int screenWhereX(void) { return gScr.curX; }
int screenWhereY(void) { return gScr.curY; }

void screenPutText(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    uint8_t* c = cellAt(gScr.curX, gScr.curY);
    c[0] = *p;
    c[1] = gScr.attr;
    if (++gScr.curX > kScreenCols) {
      gScr.curX = 1;
      if (gScr.curY < gScr.rows) gScr.curY++;
    }
  }
}

uint8_t screenCharAtCursor(void) { return cellAt(gScr.curX, gScr.curY)[0]; }

void screenGetRect(int left, int top, int right, int bottom, uint8_t* buffer) {
  // Cells outside the memory keep their place in the buffer, so the rest lines up.
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x++) {
      if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows) memcpy(buffer, cellAt(x, y), 2);
      buffer += 2;
    }
  }
}

void screenPutRect(int left, int top, int right, int bottom, const uint8_t* buffer) {
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x++) {
      if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows) memcpy(cellAt(x, y), buffer, 2);
      buffer += 2;
    }
  }
}

void screenSetCursorVisible(bool visible) { gScr.cursorVisible = visible; }
bool screenCursorVisible(void) { return gScr.cursorVisible; }

void screenRefresh(void) {
  if (!gScr.open || gScr.kind != SCREEN_TERMINAL) return;
  terminalBackendFlush(gScr.cells, gScr.rows, gScr.curX, gScr.curY, gScr.cursorVisible, gScr.dirtyAll);
  gScr.dirtyAll = false;
}

void screenTerminalSize(int* cols, int* rows) {
  if (gScr.kind == SCREEN_TERMINAL) {
    terminalBackendSize(cols, rows);
    return;
  }
  *cols = kScreenCols;
  *rows = gScr.headlessRows;
}

void screenSetHeadlessTerminalRows(int rows) { gScr.headlessRows = rows; }

void screenRedrawAll(void) {
  gScr.dirtyAll = true;
  screenRefresh();
}

const uint8_t* screenMemory(void) { return gScr.cells; }
static bool inMemory(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows; }
uint8_t screenCharAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)[0] : 0; }
uint8_t screenAttrAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)[1] : 0; }

// Speaker and font belong to the terminal also before the screen opens (the start-up
// loads the font first); only an open headless screen keeps them to itself.
static bool headlessOpen(void) { return gScr.open && gScr.kind == SCREEN_HEADLESS; }

static int gBeepCount = 0;
int screenBeepCount(void) { return gBeepCount; }

void screenBeep(void) {
  gBeepCount++;
  if (headlessOpen()) return;
  screenRefresh();  // what the tone is about is on the screen when it sounds
  terminalBackendBeep();
}
void screenLoadFont(const uint8_t* glyphs4096) {
  if (!headlessOpen()) terminalBackendLoadFont(glyphs4096);
}
void screenRestoreFont(void) {
  if (!headlessOpen()) terminalBackendRestoreFont();
}

int screenRowsForMode(int wanted, int termRows) {
  if (termRows >= wanted) return wanted;
  if (wanted == 50 && termRows >= 43) return 43;
  return termRows;
}
