#include "platform/screen_render.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos_colours.h"
#include "platform/unicode_text.h"

namespace {

// Look-alikes for terminals without UTF-8: printable ASCII stays, every other byte gets
// the nearest 7-bit character (never a control code, so the screen cannot be upset).
const char kAsciiLookAlike[257] =
    " oov***.#o#mf**"                                                                                     // 0x00-0x0E
    "*><|!PS_|^v><L-^v"                                                                                   // 0x0F-0x1F
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"  // 0x20-0x7F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"                                                    // 0x80-0xAF
    ".:#|"
    "++++++"
    "|"
    "+++++++++"
    "-"
    "++++++++"
    "="
    "+++++++++++++"
    "#####"                              // 0xB0-0xDF
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";  // 0xE0-0xFF
static_assert(sizeof kAsciiLookAlike == 257, "one look-alike per byte");

char* putNum(char* p, int v) {
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

char* putStr(char* p, const char* s) {
  size_t n = strlen(s);
  memcpy(p, s, n);
  return p + n;
}

char* moveTo(TermRender* r, char* p, int x, int y) {
  if (r->posX == x && r->posY == y) return p;
  *p++ = '\x1b';
  *p++ = '[';
  p = putNum(p, y);
  *p++ = ';';
  p = putNum(p, x);
  *p++ = 'H';
  r->posX = x;
  r->posY = y;
  return p;
}

char* setAttr(TermRender* r, char* p, uint8_t attr) {
  if (r->noColor) attr = noColorAttr(attr);
  if (r->sgrAttr == attr) return p;
  *p++ = '\x1b';
  *p++ = '[';
  if (r->noColor) {
    p = putStr(p, attr == 0x70 ? "0;7" : "0");
  } else if (r->classicColors) {
    p += renderSgrParamsClassic(attr, p);
  } else {
    // Some terminals take a bright foreground as bold as well and keep the bold
    // through a later 3x, so a dark colour after a bright one says so.
    if (r->sgrAttr >= 0 && (r->sgrAttr & 0x08) && !(attr & 0x08)) p = putStr(p, "22;");
    p += renderSgrParams(attr, p);
  }
  *p++ = 'm';
  r->sgrAttr = attr;
  return p;
}

char* setCursor(TermRender* r, char* p, bool visible) {
  int want = visible ? 1 : 0;
  if (r->cursorState == want) return p;
  p = putStr(p, visible ? "\x1b[?25h" : "\x1b[?25l");
  r->cursorState = want;
  return p;
}

bool sameCell(const ScreenCell& a, const ScreenCell& b) { return memcmp(&a, &b, sizeof a) == 0; }

bool rowShows(const TermRender* r, const ScreenCell* memory, int memRow, int shownRow, int cols) {
  return memcmp(memory + size_t((memRow - 1) * kScreenCols), r->shown + size_t((shownRow - 1) * kScreenCols),
                size_t(cols) * sizeof(ScreenCell)) == 0;
}

// A cell the terminal cannot show as nothing: the shown memory's "unknown".
ScreenCell unknownCell(void) {
  ScreenCell c = {};
  c.attr = 0xFF;
  c.ch = 0xFFFFFFFF;
  return c;
}

// A page moved by a few rows (the line keys) is mostly on the terminal already, only
// elsewhere: the terminal scrolls that band itself, and only the rows it uncovers are
// sent. Finds the band that saves the most rows; false when none saves enough.
struct Scroll {
  int top, bottom;  // the scrolled region, 1-based rows
  int by;           // > 0: contents move up, < 0: down
};

bool findScroll(const TermRender* r, const ScreenCell* memory, int rows, int cols, Scroll* best) {
  int bestGain = 2;  // scrolling costs about as much as sending two rows
  int changed = 0;
  for (int y = 1; y <= rows && changed <= bestGain; y++) changed += !rowShows(r, memory, y, y, cols);
  if (changed <= bestGain) return false;
  bool found = false;
  for (int d = 1; d <= rows / 2; d++) {
    for (int dir = 1; dir >= -1; dir -= 2) {
      int runStart = 0, gain = 0;
      for (int y = 1; y <= rows - d + 1; y++) {
        // Up: memory row y is shown at y + d. Down: memory row y + d is shown at y.
        bool fits =
            y <= rows - d && (dir > 0 ? rowShows(r, memory, y, y + d, cols) : rowShows(r, memory, y + d, y, cols));
        if (fits) {
          if (!runStart) runStart = y, gain = 0;
          int target = dir > 0 ? y : y + d;
          if (!rowShows(r, memory, target, target, cols)) gain++;
          continue;
        }
        if (runStart && gain > bestGain) {
          bestGain = gain;
          *best = {runStart, y - 1 + d, dir * d};
          found = true;
        }
        runStart = 0;
      }
    }
  }
  return found;
}

char* applyScroll(TermRender* r, char* p, const Scroll& s) {
  int d = s.by > 0 ? s.by : -s.by;
  // Uncovered rows take the colour in force: the terminal's own, like the area beyond
  // the text window.
  p = putStr(p, "\x1b[0m\x1b[");
  p = putNum(p, s.top);
  *p++ = ';';
  p = putNum(p, s.bottom);
  *p++ = 'r';
  r->posX = r->posY = 0;
  p = moveTo(r, p, 1, s.by > 0 ? s.bottom : s.top);
  for (int i = 0; i < d; i++) p = putStr(p, s.by > 0 ? "\n" : "\x1bM");
  p = putStr(p, "\x1b[r");  // whole screen again; the cursor is then at home
  r->posX = r->posY = 0;
  r->sgrAttr = -1;
  const size_t rowCells = size_t(kScreenCols);
  ScreenCell* base = r->shown + size_t(s.top - 1) * rowCells;
  size_t moved = size_t(s.bottom - s.top + 1 - d) * rowCells;
  ScreenCell* uncovered;
  if (s.by > 0) {
    memmove(base, base + size_t(d) * rowCells, moved * sizeof(ScreenCell));
    uncovered = base + moved;
  } else {
    memmove(base + size_t(d) * rowCells, base, moved * sizeof(ScreenCell));
    uncovered = base;
  }
  for (size_t i = 0; i < size_t(d) * rowCells; i++) uncovered[i] = unknownCell();  // sent again
  return p;
}

// Column where the row's trailing run of blanks (a space or a zero, one attribute)
// begins; 81 when the row ends with something else.
int trailingBlanks(const ScreenCell* row) {
  const uint8_t attr = row[kScreenCols - 1].attr;
  int x = kScreenCols;
  while (x >= 1) {
    const ScreenCell& cell = row[x - 1];
    if ((cell.ch != ' ' && cell.ch != 0) || cell.attr != attr || cell.part != CELL_SINGLE || cell.marks[0]) break;
    x--;
  }
  return x + 1;
}

// Cells a memory cell shows as: 2 for a wide character whose right half follows it,
// 0 for that right half, 1 otherwise (a half without its partner shows as a blank).
int shownWidth(const ScreenCell* row, int x) {
  const ScreenCell& c = row[x - 1];
  if (c.part == CELL_LEAD) return x < kScreenCols && row[x].part == CELL_TRAIL ? 2 : 1;
  if (c.part == CELL_TRAIL) return x > 1 && row[x - 2].part == CELL_LEAD ? 0 : 1;
  return 1;
}

// Blanks the n cells from the cursor to column 80 in the current background, the
// cursor left in place: erase to the end of the line where column 80 ends the line,
// else erase n characters, so the terminal's columns beyond 80 stay plain.
char* eraseToRowEnd(TermRender* r, char* p, int n) {
  if (r->termCols <= kScreenCols) return putStr(p, "\x1b[K");
  *p++ = '\x1b';
  *p++ = '[';
  p = putNum(p, n);
  *p++ = 'X';
  return p;
}

}  // namespace

int renderSgrParams(uint8_t attr, char* out) {
  int fg = attr & 0x0F, bg = attr >> 4;
  char* p = out;
  p = putNum(p, (fg & 8 ? 90 : 30) + kDosToAnsi[fg & 7]);
  *p++ = ';';
  p = putNum(p, (bg & 8 ? 100 : 40) + kDosToAnsi[bg & 7]);
  return int(p - out);
}

int renderSgrParamsClassic(uint8_t attr, char* out) {
  int fg = attr & 0x0F, bg = attr >> 4;
  char* p = out;
  p = putStr(p, "0;");
  if (fg & 8) p = putStr(p, "1;");
  if (bg & 8) p = putStr(p, "5;");
  p = putNum(p, 30 + kDosToAnsi[fg & 7]);
  *p++ = ';';
  p = putNum(p, 40 + kDosToAnsi[bg & 7]);
  return int(p - out);
}

bool noColorWanted(void) {
  const char* v = getenv("NO_COLOR");
  return v != nullptr && v[0] != 0;
}

uint8_t noColorAttr(uint8_t attr) {
  // Lightness of the sixteen colours, as they look: red, green and blue weighed, the
  // bright ones a step up.
  auto light = [](int c) {
    return ((c & 4 ? 30 : 0) + (c & 2 ? 59 : 0) + (c & 1 ? 11 : 0)) * 2 / 3 + (c & 8 ? 33 : 0);
  };
  return light(attr >> 4) > light(attr & 0x0F) ? 0x70 : 0x07;
}

void renderUseNoColor(TermRender* r, bool noColor) {
  r->noColor = noColor;
  r->sgrAttr = -1;
}

void renderUseClassicColors(TermRender* r, bool classic) {
  r->classicColors = classic;
  r->sgrAttr = -1;
}

int renderGlyph(uint8_t byte, GlyphEncoding encoding, char out[4]) {
  if (encoding == GLYPHS_ASCII) {
    out[0] = kAsciiLookAlike[byte];
    return 1;
  }
  if (byte == 0) {  // the video memory's "nothing" shows as a blank
    out[0] = ' ';
    return 1;
  }
  return cp437ToUtf8(byte, out);
}

int renderCellText(const ScreenCell& cell, int cells, GlyphEncoding encoding, char out[12]) {
  bool half = cell.part != CELL_SINGLE && cells == 1;  // a wide character cut in half
  if (encoding == GLYPHS_ASCII) {
    int b = half || cell.ch == 0 ? ' ' : unicodeToCp437(cell.ch);
    for (int i = 0; i < cells; i++) out[i] = b < 0 ? '?' : kAsciiLookAlike[b];
    return cells;
  }
  if (half || cell.ch == 0 || cell.ch < 0x20 || (cell.ch >= 0x7F && cell.ch < 0xA0)) {
    out[0] = ' ';
    return 1;
  }
  int n = encodeUtf8(cell.ch, out);
  for (uint32_t m : cell.marks)
    if (m) n += encodeUtf8(m, out + n);
  return n;
}

GlyphEncoding renderEncodingForLocale(void) { return localeIsUtf8() ? GLYPHS_UTF8 : GLYPHS_ASCII; }

// Mouse reports: button events (1000) in the SGR form (1006), which has no limit on
// the column and cannot be mistaken for typed bytes.
const char* renderEnterSequence(bool altScreen, bool mouse) {
  if (mouse)
    return altScreen ? "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[?1000h\x1b[?1006h" : "\x1b[?25l\x1b[0m\x1b[?1000h\x1b[?1006h";
  return altScreen ? "\x1b[?1049h\x1b[?25l\x1b[0m" : "\x1b[?25l\x1b[0m";
}

// CAN first: a signal may cut a frame inside a sequence, which it ends.
const char* renderLeaveSequence(bool altScreen, bool mouse) {
  if (mouse)
    return altScreen ? "\x18\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l"
                     : "\x18\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
  return altScreen ? "\x18\x1b[0m\x1b[?25h\x1b[?1049l" : "\x18\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
}

void renderInit(TermRender* r, GlyphEncoding encoding, int termCols, int termRows) {
  memset(r->shown, 0, sizeof r->shown);
  r->encoding = encoding;
  r->classicColors = false;
  r->noColor = false;
  r->termCols = termCols;
  r->termRows = termRows;
  renderInvalidate(r);
}

void renderInvalidate(TermRender* r) {
  r->shownValid = false;
  r->posX = r->posY = 0;
  r->sgrAttr = -1;
  r->cursorState = -1;
}

size_t renderFrame(TermRender* r, const ScreenCell* memory, int rows, int cursorX, int cursorY, bool cursorVisible,
                   bool full, char* out) {
  char* p = out;
  if (rows > kScreenMaxRows) rows = kScreenMaxRows;
  int cols = r->termCols < kScreenCols ? r->termCols : kScreenCols;
  int showRows = r->termRows < rows ? r->termRows : rows;
  if (full || !r->shownValid) {
    // Clearing in the terminal's own colours leaves any area beyond the text window
    // (a terminal larger than the mode) plain.
    p = putStr(p, "\x1b[0m\x1b[H\x1b[2J");
    r->posX = r->posY = 1;
    r->sgrAttr = -1;
    for (ScreenCell& c : r->shown) c = unknownCell();  // no cell can match: every one is sent
    r->shownValid = true;
  }
  bool hid = false;
  Scroll scroll;
  if (!full && findScroll(r, memory, showRows, cols, &scroll)) {
    p = setCursor(r, p, false);
    hid = true;
    p = applyScroll(r, p, scroll);
  }
  for (int y = 1; y <= showRows; y++) {
    size_t rowAt = size_t((y - 1) * kScreenCols);
    if (memcmp(memory + rowAt, r->shown + rowAt, size_t(cols) * sizeof(ScreenCell)) == 0) continue;
    const ScreenCell* row = memory + rowAt;
    int blankFrom = cols == kScreenCols ? trailingBlanks(row) : cols + 1;
    for (int x = 1; x <= cols; x++) {
      if (x == blankFrom) {
        // The row's trailing blanks are erased rather than written, so a selection
        // holds no padding: the whole run at once, whenever any of it changed.
        size_t runAt = rowAt + size_t(x - 1);
        size_t runCells = size_t(cols - x + 1);
        if (memcmp(memory + runAt, r->shown + runAt, runCells * sizeof(ScreenCell)) == 0) break;
        if (!hid) {
          p = setCursor(r, p, false);
          hid = true;
        }
        p = moveTo(r, p, x, y);
        p = setAttr(r, p, memory[runAt].attr);
        p = eraseToRowEnd(r, p, cols - x + 1);
        memcpy(r->shown + runAt, memory + runAt, runCells * sizeof(ScreenCell));
        break;
      }
      int width = shownWidth(row, x);
      if (width == 0) continue;  // drawn with the left half
      if (width == 2 && x + 1 > cols) width = 1;
      size_t at = rowAt + size_t(x - 1);
      const ScreenCell& cell = memory[at];
      ScreenCell* seen = r->shown + at;
      if (sameCell(cell, seen[0]) && (width == 1 || sameCell(memory[at + 1], seen[1]))) continue;
      if (!hid) {  // no cursor wandering across the screen while it is drawn
        p = setCursor(r, p, false);
        hid = true;
      }
      p = moveTo(r, p, x, y);
      p = setAttr(r, p, cell.attr);
      p += renderCellText(cell, width, r->encoding, p);
      seen[0] = cell;
      if (width == 2) seen[1] = memory[at + 1];
      // After the last column the terminal waits to wrap; its position is then unclear.
      // A terminal may give a wide character, a mark or a character of another script
      // than code page 437's another width than ours: the next cell is placed afresh.
      bool sure = r->encoding == GLYPHS_ASCII ||
                  (width == 1 && !cell.marks[0] && (cell.ch < 0x1100 || unicodeToCp437(cell.ch) >= 0));
      if (x + width - 1 < r->termCols && sure) r->posX = x + width;
      else r->posX = r->posY = 0;
    }
  }
  bool cursorOnScreen = cursorX >= 1 && cursorX <= cols && cursorY >= 1 && cursorY <= showRows;
  if (cursorVisible && cursorOnScreen) {
    p = moveTo(r, p, cursorX, cursorY);
    p = setCursor(r, p, true);
  } else {
    p = setCursor(r, p, false);
  }
  return size_t(p - out);
}
