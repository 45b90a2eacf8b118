/*
 * Keeps a text screen in memory as character and attribute pairs, and leaves showing it to a
 * terminal backend. Drawing calls change only the memory and the logical cursor; screenRefresh
 * passes both to the backend, which happens by itself before each blocking key wait, through a
 * hook set in screenOpen. A headless screen runs the same drawing code but is never sent anywhere.
 * Coordinates are 1-based, and one static state serves the whole program.
 */
#include "console/screen.h"

#include <cstring>

#include "console/keys.h"
#include "console/screen_backend.h"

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
Screen scr = {{0}, 25, 1, 1, 0x07, true, false, SCREEN_HEADLESS, 25, true};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Does no range check: callers clamp or test x and y first. Each cell takes two bytes, so (3, 1)
// lies at offset 4.
uint8_t* cellAt(int x, int y) { return scr.cells + ((y - 1) * kScreenCols + (x - 1)) * 2; }

void (*resizeHook)(void) = nullptr;

// The resize hook runs first, so that the full redraw shows whatever it changed.
void refreshHook(void) {
  if (resizeHook && scr.kind == SCREEN_TERMINAL) resizeHook();
  screenRedrawAll();
}

}  // namespace

int screenOpen(ScreenBackendKind kind, int headlessRows) {
  scr.kind = kind;
  scr.headlessRows = headlessRows;
  int rows = headlessRows;
  if (kind == SCREEN_TERMINAL) {
    // The hooks are set only once the backend is open, so a failed open leaves none behind.
    if (terminalBackendOpen(&rows) != 0) return -1;
    keysSetRedrawHook(refreshHook);
    keysSetBeforeWaitHook(screenRefresh);
  }
  scr.rows = clampInt(rows, 1, kScreenMaxRows);
  scr.open = true;
  scr.dirtyAll = true;
  scr.curX = scr.curY = 1;
  return 0;
}

void screenClose(void) {
  if (!scr.open) return;
  scr.open = false;
  if (scr.kind == SCREEN_TERMINAL) {
    keysSetRedrawHook(nullptr);
    keysSetBeforeWaitHook(nullptr);
    terminalBackendClose();
  }
}

bool screenIsOpen(void) { return scr.open; }

const char* screenOpenMessage(void) { return terminalBackendMessage(); }

int screenCheckTerminal(void) { return terminalBackendCheck(); }

int screenRows(void) { return scr.rows; }

// Only computes the height; screenSetTextMode applies it. A tall headless screen keeps its own
// height when above 25, so 43 stays 43 but 25 becomes 50.
int screenRowsForTextMode(int tall) {
  int wanted = tall ? 50 : 25;
  if (scr.kind == SCREEN_TERMINAL) return clampInt(terminalBackendRowsFor(wanted), 1, kScreenMaxRows);
  return tall ? (scr.headlessRows > 25 ? scr.headlessRows : 50) : 25;
}

void screenSetTextMode(int tall) {
  scr.rows = screenRowsForTextMode(tall);
  screenClear();
  scr.dirtyAll = true;
}

void screenSetRows(int rows) {
  scr.rows = clampInt(rows, 1, kScreenMaxRows);
  screenClear();
  scr.dirtyAll = true;
}

void screenSetColors(int foreground, int background) {
  // Foreground 14 on background 1 gives 0x1E.
  scr.attr = uint8_t(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void screenClear(void) {
  // Blanks the whole memory, also the rows below scr.rows, in the current colours; set those
  // before clearing.
  for (int i = 0; i < kScreenMaxRows * kScreenCols; i++) {
    scr.cells[i * 2] = ' ';
    scr.cells[i * 2 + 1] = scr.attr;
  }
  scr.curX = scr.curY = 1;
}

void screenGotoXY(int x, int y) {
  scr.curX = clampInt(x, 1, kScreenCols);
  scr.curY = clampInt(y, 1, scr.rows);
}

int screenWhereX(void) { return scr.curX; }
int screenWhereY(void) { return scr.curY; }

// Control bytes are stored as characters, not obeyed. Past the last column of the bottom row the
// cursor returns to column 1 of that same row; nothing scrolls.
void screenPutText(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    uint8_t* c = cellAt(scr.curX, scr.curY);
    c[0] = *p;
    c[1] = scr.attr;
    if (++scr.curX > kScreenCols) {
      scr.curX = 1;
      if (scr.curY < scr.rows) scr.curY++;
    }
  }
}

uint8_t screenCharAtCursor(void) { return cellAt(scr.curX, scr.curY)[0]; }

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
      // The limit is the memory, not scr.rows, so rows below the visible height are restored too.
      // The buffer advances for skipped cells as well, matching screenGetRect.
      if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows) memcpy(cellAt(x, y), buffer, 2);
      buffer += 2;
    }
  }
}

void screenSetCursorVisible(bool visible) { scr.cursorVisible = visible; }
bool screenCursorVisible(void) { return scr.cursorVisible; }

void screenRefresh(void) {
  if (!scr.open || scr.kind != SCREEN_TERMINAL) return;
  terminalBackendFlush(scr.cells, scr.rows, scr.curX, scr.curY, scr.cursorVisible, scr.dirtyAll);
  // A full redraw is asked for once; later refreshes pass false until something sets the flag
  // again.
  scr.dirtyAll = false;
}

void screenSetResizeHook(void (*fn)(void)) { resizeHook = fn; }

void screenTerminalSize(int* cols, int* rows) {
  if (scr.kind == SCREEN_TERMINAL) {
    terminalBackendSize(cols, rows);
    return;
  }
  *cols = kScreenCols;
  *rows = scr.headlessRows;
}

void screenRedrawAll(void) {
  scr.dirtyAll = true;
  screenRefresh();
}

const uint8_t* screenMemory(void) { return scr.cells; }
static bool inMemory(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows; }
uint8_t screenCharAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)[0] : 0; }
uint8_t screenAttrAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)[1] : 0; }

// Speaker and font belong to the terminal also before the screen opens (the start-up
// loads the font first); only an open headless screen keeps them to itself.
static bool headlessOpen(void) { return scr.open && scr.kind == SCREEN_HEADLESS; }

static int beepCount = 0;
int screenBeepCount(void) { return beepCount; }

void screenBeep(void) {
  // Counted before the headless return, so a headless run can still tell how often it beeped.
  beepCount++;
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

// With 50 wanted, 60 terminal rows give 50, 45 give 43 and 30 give 30.
int screenRowsForMode(int wanted, int termRows) {
  if (termRows >= wanted) return wanted;
  if (wanted == 50 && termRows >= 43) return 43;
  return termRows;
}
