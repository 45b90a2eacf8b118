#include "console/screen_render.h"

#include <cstring>

#include "console/cp437.h"

namespace {

// DOS numbers colours blue-green-red from bit 0; ANSI numbers them red-green-blue.
const uint8_t kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Look-alikes for terminals without UTF-8: printable ASCII stays, every other byte gets
// the nearest 7-bit character (never a control code, so the screen cannot be upset).
const char kAsciiLookAlike[257] =
    " oov***.#o#mf**"  // 0x00-0x0E
    "*><|!PS_|^v><L-^v"  // 0x0F-0x1F
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"  // 0x20-0x7F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"  // 0x80-0xAF
    ".:#|" "++++++" "|" "+++++++++" "-" "++++++++" "=" "+++++++++++++" "#####"  // 0xB0-0xDF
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
  if (r->sgrAttr == attr) return p;
  *p++ = '\x1b';
  *p++ = '[';
  p += renderSgrParams(attr, p);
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

}  // namespace

int dosToAnsiColor(int dosColor) { return kDosToAnsi[dosColor & 7]; }

int renderSgrParams(uint8_t attr, char* out) {
  int fg = attr & 0x0F, bg = attr >> 4;
  char* p = out;
  p = putNum(p, (fg & 8 ? 90 : 30) + kDosToAnsi[fg & 7]);
  *p++ = ';';
  p = putNum(p, (bg & 8 ? 100 : 40) + kDosToAnsi[bg & 7]);
  return int(p - out);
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

GlyphEncoding renderEncodingForLocale(void) { return localeIsUtf8() ? GLYPHS_UTF8 : GLYPHS_ASCII; }

const char* renderEnterSequence(bool altScreen) {
  return altScreen ? "\x1b[?1049h\x1b[?25l\x1b[0m" : "\x1b[?25l\x1b[0m";
}

const char* renderLeaveSequence(bool altScreen) {
  return altScreen ? "\x1b[0m\x1b[?25h\x1b[?1049l" : "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
}

void renderInit(TermRender* r, GlyphEncoding encoding, int termCols, int termRows) {
  memset(r->shown, 0, sizeof r->shown);
  r->encoding = encoding;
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

size_t renderFrame(TermRender* r, const uint8_t* memory, int rows, int cursorX, int cursorY,
                   bool cursorVisible, bool full, char* out) {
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
    for (int i = 0; i < kScreenMaxRows * kScreenCols; i++) {
      r->shown[i * 2] = 0;  // no cell can match: every one is sent
      r->shown[i * 2 + 1] = 0xFF;
    }
    r->shownValid = true;
  }
  bool hid = false;
  for (int y = 1; y <= showRows; y++) {
    for (int x = 1; x <= cols; x++) {
      size_t at = size_t((y - 1) * kScreenCols + (x - 1)) * 2;
      const uint8_t* cell = memory + at;
      uint8_t* seen = r->shown + at;
      if (cell[0] == seen[0] && cell[1] == seen[1]) continue;
      if (!hid) {  // no cursor wandering across the screen while it is drawn
        p = setCursor(r, p, false);
        hid = true;
      }
      p = moveTo(r, p, x, y);
      p = setAttr(r, p, cell[1]);
      p += renderGlyph(cell[0], r->encoding, p);
      seen[0] = cell[0];
      seen[1] = cell[1];
      // After the last column the terminal waits to wrap; its position is then unclear.
      if (x < r->termCols) r->posX = x + 1;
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
