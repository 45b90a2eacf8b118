#include "platform/screen.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/screen_backend.h"
#include "platform/screen_render.h"
#include "platform/unicode_text.h"

namespace {

struct Screen {
  ScreenCell cells[kScreenMaxRows * kScreenCols];
  int rows;
  int curX, curY;
  uint8_t attr;
  bool cursorVisible;
  bool open;
  ScreenBackendKind kind;
  int headlessRows;
  bool dirtyAll;
  bool textUtf8;
};
Screen gScr = {{}, 25, 1, 1, 0x07, true, false, SCREEN_HEADLESS, 25, true, false};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

ScreenCell* cellAt(int x, int y) { return gScr.cells + ((y - 1) * kScreenCols + (x - 1)); }

// Moves the cursor on by one cell, to the next row after column 80.
void advanceCursor(void) {
  if (++gScr.curX > kScreenCols) {
    gScr.curX = 1;
    if (gScr.curY < gScr.rows) gScr.curY++;
  }
}

// One character at the cursor: its cells, or a mark on the cell before.
void putCharacter(uint32_t ch) {
  int width = unicodeCellWidth(ch);
  if (width == 0) {
    if (!unicodeIsMark(ch) || gScr.curX <= 1) return;
    ScreenCell* base = cellAt(gScr.curX - 1, gScr.curY);
    if (base->part == CELL_TRAIL && gScr.curX > 2) base--;
    for (uint32_t& m : base->marks)
      if (m == 0) {
        m = ch;
        break;
      }
    return;
  }
  if (width == 2 && gScr.curX == kScreenCols) {  // it would straddle the edge
    *cellAt(gScr.curX, gScr.curY) = unicodeCell(' ', gScr.attr);
    advanceCursor();
  }
  ScreenCell* c = cellAt(gScr.curX, gScr.curY);
  *c = unicodeCell(ch, gScr.attr);
  if (width == 2) {
    c->part = CELL_LEAD;
    advanceCursor();
    ScreenCell* t = cellAt(gScr.curX, gScr.curY);
    *t = unicodeCell(0, gScr.attr);
    t->part = CELL_TRAIL;
  }
  advanceCursor();
}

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
  for (ScreenCell& c : gScr.cells) c = unicodeCell(' ', gScr.attr);
  gScr.curX = gScr.curY = 1;
}

void screenGotoXY(int x, int y) {
  gScr.curX = clampInt(x, 1, kScreenCols);
  gScr.curY = clampInt(y, 1, gScr.rows);
}

int screenWhereX(void) { return gScr.curX; }
int screenWhereY(void) { return gScr.curY; }

void screenSetTextUtf8(bool utf8) { gScr.textUtf8 = utf8; }
bool screenTextUtf8(void) { return gScr.textUtf8; }

void screenPutText(const char* text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  if (!gScr.textUtf8) {
    for (; *p; p++) {
      *cellAt(gScr.curX, gScr.curY) = cp437Cell(*p, gScr.attr);
      advanceCursor();
    }
    return;
  }
  size_t n = strlen(text);
  for (size_t i = 0; i < n;) {
    uint32_t ch = 0xFFFD;
    int used = decodeUtf8(p + i, n - i, &ch);
    if (used <= 0) used = 1, ch = 0xFFFD;
    // Controls show as their code page 437 glyphs, as in a code page 437 text.
    if (ch < 0x20) ch = kCp437ToUnicode[ch];
    putCharacter(ch);
    i += size_t(used);
  }
}

int screenTextCells(const char* text) { return gScr.textUtf8 ? utf8Cells(text, strlen(text)) : int(strlen(text)); }

uint8_t cellCp437(const ScreenCell& c) {
  if (c.ch == 0) return 0;
  int b = unicodeToCp437(c.ch);
  return b < 0 ? '?' : uint8_t(b);
}

uint8_t screenCharAtCursor(void) { return cellCp437(*cellAt(gScr.curX, gScr.curY)); }

void screenGetRect(int left, int top, int right, int bottom, ScreenCell* buffer) {
  // Cells outside the memory keep their place in the buffer, so the rest lines up.
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x++) {
      if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows) *buffer = *cellAt(x, y);
      buffer++;
    }
  }
}

void screenPutRect(int left, int top, int right, int bottom, const ScreenCell* buffer) {
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x++) {
      if (x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows) *cellAt(x, y) = *buffer;
      buffer++;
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

const ScreenCell* screenMemory(void) { return gScr.cells; }
static bool inMemory(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenMaxRows; }
uint8_t screenCharAt(int x, int y) { return inMemory(x, y) ? cellCp437(*cellAt(x, y)) : 0; }
uint32_t screenCodeAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)->ch : 0; }
uint8_t screenAttrAt(int x, int y) { return inMemory(x, y) ? cellAt(x, y)->attr : 0; }
const ScreenCell* screenCellAt(int x, int y) {
  static const ScreenCell kNone = {};
  return inMemory(x, y) ? cellAt(x, y) : &kNone;
}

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
