#include "platform/line_console.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos_colours.h"
#include "platform/screen_render.h"
#include "platform/terminal.h"
#include "platform/unicode_text.h"

namespace {

constexpr int kMaxCells = 1024;

struct LineConsole {
  bool ready;
  bool tty;
  bool utf8;
  // The current line as the reader sees it, one code page 437 byte per cell.
  char cells[kMaxCells];
  int length;   // cells in use on this line
  int column;   // where the next character goes (1-based)
  int emitted;  // where the last byte sent left the real cursor (1-based)
  int blankTo;  // blanks written past the line's end, not yet sent, reach here
  int row;
};

LineConsole gCon;
volatile sig_atomic_t gCursorMovedElsewhere = 0;

// Output is gathered per call and sent in one write.
char gOutBuf[8192];
volatile sig_atomic_t gOutLen = 0;
volatile sig_atomic_t gOutSending = 0;  // a write of outBuf is under way
// Redirected output held across calls goes out in pieces of this size at most: what a
// pipe takes in one write, so a reader gets it whole.
constexpr int kHeldPiece = 4096;
bool gHolding = false;

void flushOut(void) {
  if (gOutLen > 0) {
    gOutSending = 1;
    writeAll(STDOUT_FILENO, gOutBuf, size_t(gOutLen));
    gOutLen = 0;
    gOutSending = 0;
  }
}

// At exit or on a fatal signal, what is held still goes out, unless the reader has
// stopped reading: a full pipe must not keep a signalled program alive. A held piece is
// at most what one free buffer of a pipe takes.
void flushHeldNow(void) {
  if (gOutLen > 0 && !gOutSending && termWritableNow(STDOUT_FILENO)) writeAll(STDOUT_FILENO, gOutBuf, size_t(gOutLen));
  gOutLen = 0;
}

void emit(const char* s, int n) {
  int cap = gHolding ? kHeldPiece : int(sizeof gOutBuf);
  if (gOutLen + n > cap) flushOut();
  if (n > cap) {
    writeAll(STDOUT_FILENO, s, size_t(n));
    return;
  }
  memcpy(gOutBuf + gOutLen, s, size_t(n));
  // Counted only once copied, for the signal path above.
  std::atomic_signal_fence(std::memory_order_release);
  gOutLen = gOutLen + n;
}

void ensureReady(void) {
  if (gCon.ready) return;
  gCon.ready = true;
  gCon.tty = stdoutIsTty();
  gCon.utf8 = localeIsUtf8();
  gCon.length = 0;
  gCon.column = 1;
  gCon.emitted = 1;
  gCon.blankTo = 1;
  gCon.row = 1;
}

// One cell's glyph as the output shows it. Control bytes never reach the terminal
// raw: they would act as commands there.
void emitGlyph(uint8_t b) {
  char u[4];
  emit(u, shownGlyph(b, gCon.utf8, u));
}

// Brings the real cursor to the logical column before text is written there.
void syncCursor(void) {
  int target = gCon.column;
  // After a suspend the shell has moved the real cursor, to a line of its own: the
  // line so far is drawn again there (a progress label, a prompt and its masks).
  if (gCursorMovedElsewhere && gCon.tty) {
    gCursorMovedElsewhere = 0;
    emit("\r", 1);
    int upTo = gCon.length < kMaxCells ? gCon.length : kMaxCells;
    for (int c = 1; c <= upTo; c++) emitGlyph(uint8_t(gCon.cells[c - 1]));
    gCon.emitted = upTo + 1;
  }
  if (target == gCon.emitted) return;
  if (gCon.tty) {
    char seq[16];
    int n = snprintf(seq, sizeof seq, "\x1b[%dG", target);
    emit(seq, n);
  } else {
    int from = gCon.emitted;
    if (target < from) {
      emit("\r", 1);
      from = 1;
    }
    for (int c = from; c < target; c++) {
      uint8_t b = c <= gCon.length ? uint8_t(gCon.cells[c - 1]) : uint8_t(' ');
      emitGlyph(b);
    }
  }
  gCon.emitted = target;
}

void newLine(void) {
  // Blanks that end a line are kept where the cursor still stands after them.
  int keep = gCon.column < gCon.blankTo ? gCon.column : gCon.blankTo;
  if (keep > gCon.emitted) {
    gCon.column = keep;
    syncCursor();
  }
  emit("\n", 1);
  gCon.row++;
  gCon.length = 0;
  gCon.column = 1;
  gCon.emitted = 1;
  gCon.blankTo = 1;
}

void putCell(uint8_t b) {
  int col = gCon.column;
  // A blank past the end of the line shows nothing yet: off a terminal it is only
  // written when later text needs it.
  if (b == ' ' && col > gCon.length && !gCon.tty) {
    gCon.column++;
    if (gCon.column > gCon.blankTo) gCon.blankTo = gCon.column;
    return;
  }
  syncCursor();
  emitGlyph(b);
  if (col <= kMaxCells) {
    for (int c = gCon.length + 1; c < col; c++) gCon.cells[c - 1] = ' ';
    gCon.cells[col - 1] = char(b);
    if (col > gCon.length) gCon.length = col;
  }
  gCon.column++;
  gCon.emitted = gCon.column;
}

bool gTextUtf8 = false;

// A character of a UTF-8 text that code page 437 lacks: itself where the locale is
// UTF-8, else '?' in each of its cells.
void putCharacter(uint32_t ch) {
  int width = unicodeCellWidth(ch);
  if (width == 0) {
    if (gCon.utf8 && unicodeIsMark(ch)) {
      char u[4];
      emit(u, encodeUtf8(ch, u));
    }
    return;
  }
  syncCursor();
  char u[4];
  if (gCon.utf8) emit(u, encodeUtf8(ch, u));
  for (int k = 0; k < width; k++) {
    if (!gCon.utf8) emit("?", 1);
    int col = gCon.column;
    if (col <= kMaxCells) {
      for (int c = gCon.length + 1; c < col; c++) gCon.cells[c - 1] = ' ';
      gCon.cells[col - 1] = '?';  // what a redraw after a suspend shows of it
      if (col > gCon.length) gCon.length = col;
    }
    gCon.column++;
  }
  gCon.emitted = gCon.column;
}

void writeBytes(const char* data, int n) {
  ensureReady();
  for (int i = 0; i < n; i++) {
    uint8_t b = uint8_t(data[i]);
    if (gTextUtf8 && b >= 0x80) {
      uint32_t ch = 0xFFFD;
      int used = decodeUtf8(reinterpret_cast<const uint8_t*>(data + i), size_t(n - i), &ch);
      if (used <= 0) used = 1, ch = 0xFFFD;
      i += used - 1;
      int c = unicodeToCp437(ch);
      if (c >= 0x80) putCell(uint8_t(c));
      else putCharacter(ch);
      continue;
    }
    switch (b) {
      case '\n': newLine(); break;
      case '\r':
        gCon.column = 1;
        if (gCon.emitted != 1) {
          emit("\r", 1);
          gCon.emitted = 1;
        }
        break;
      case '\t': {
        int next = ((gCon.column - 1) / 8 + 1) * 8 + 1;
        while (gCon.column < next) putCell(' ');
        break;
      }
      default: putCell(b); break;
    }
  }
  if (!gHolding) flushOut();
}

bool gCursorHidden = false;
volatile sig_atomic_t gCursorHiddenNow = 0;
bool gColorsSet = false;

void showCursorNow(void) {
  static const char kShow[] = "\x1b[?25h";
  if (stdoutIsTty()) writeAll(STDOUT_FILENO, kShow, sizeof kShow - 1);
}

void resetColorsNow(void) {
  static const char kReset[] = "\x1b[0m";
  if (stdoutIsTty()) writeAll(STDOUT_FILENO, kReset, sizeof kReset - 1);
}

}  // namespace

void conSetTextUtf8(bool utf8) { gTextUtf8 = utf8; }

void conWrite(const char* text) { writeBytes(text, int(strlen(text))); }

void conWriteBytes(const char* data, int n) { writeBytes(data, n); }

void conPrintf(const char* format, ...) {
  char buf[4096];
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n >= 0 && n < int(sizeof buf)) {
    writeBytes(buf, n);
  } else if (n >= 0) {
    // A message with a long path in it: formatted whole on the heap, never cut.
    char* whole = static_cast<char*>(malloc(size_t(n) + 1));
    if (whole && vsnprintf(whole, size_t(n) + 1, format, again) == n) writeBytes(whole, n);
    else writeBytes(buf, int(sizeof buf) - 1);
    free(whole);
  }
  va_end(again);
}

void conHoldOutput(bool hold) {
  ensureReady();
  if (hold && !gCon.tty) {
    termAddRestorer(flushHeldNow);
    gHolding = true;
    return;
  }
  gHolding = false;
  flushOut();
}

void conFlush(void) {
  ensureReady();
  if (gCon.tty) syncCursor();
  flushOut();
}

int conWhereX(void) {
  ensureReady();
  return gCon.column;
}

int conWhereY(void) {
  ensureReady();
  return gCon.row;
}

void conGotoXY(int x, int y) {
  (void)y;
  ensureReady();
  if (x < 1) x = 1;
  gCon.column = x;
  // On a terminal the cursor is seen (a prompt waits there); elsewhere the move is
  // made by the next text.
  if (gCon.tty) {
    syncCursor();
    flushOut();
  }
}

void conHideCursor(void) {
  ensureReady();
  if (!gCon.tty) return;
  if (!gCursorHidden) termAddRestorer(showCursorNow);
  gCursorHidden = true;
  gCursorHiddenNow = 1;
  emit("\x1b[?25l", 6);
  flushOut();
}

void conShowCursor(void) {
  ensureReady();
  if (!gCon.tty) return;
  gCursorHiddenNow = 0;
  emit("\x1b[?25h", 6);
  flushOut();
}

void conSetColors(int foreground, int background) {
  ensureReady();
  if (!gCon.tty) return;
  if (!gColorsSet) termAddRestorer(resetColorsNow);
  gColorsSet = true;
  foreground &= 15;
  background &= 15;
  // NO_COLOR holds for the lines around the full screen too (a password prompt, the
  // exit note): the terminal's own colours, or reverse video as the screen has it.
  if (noColorWanted()) {
    bool reverse = noColorAttr(uint8_t(background << 4 | foreground)) == 0x70;
    emit(reverse ? "\x1b[0;7m" : "\x1b[0m", reverse ? 6 : 4);
    flushOut();
    return;
  }
  int fg = (foreground < 8 ? 30 : 90) + dosColorToAnsi(foreground);
  int bg = (background < 8 ? 40 : 100) + dosColorToAnsi(background);
  char seq[24];
  int n = snprintf(seq, sizeof seq, "\x1b[%d;%dm", fg, bg);
  emit(seq, n);
  flushOut();
}

void conResetColors(void) {
  ensureReady();
  if (!gCon.tty) return;
  emit("\x1b[0m", 4);
  flushOut();
}

void conMaskedEcho(const MaskedTarget* target, MaskedEvent event, int count) {
  int x = target->column + count;
  if (event == MASKED_WAIT) {
    conGotoXY(x, target->row);
    conWrite(" ");
    conGotoXY(x, target->row);
  } else if (event == MASKED_ADDED) {
    conGotoXY(x, target->row);
    // A locale that cannot show the code page's mask (0xFE has no ASCII form) gets
    // the viewer's own '*', so each character still shows.
    ensureReady();
    const char mask = gCon.utf8 || uint8_t(target->mask) < 0x80 ? target->mask : '*';
    conWriteBytes(&mask, 1);
  }
}

void conSuspend(void) {
  if (gCursorHiddenNow) showCursorNow();
}

void conResume(void) {
  static const char kHide[] = "\x1b[?25l";
  gCursorMovedElsewhere = 1;
  if (gCursorHiddenNow && stdoutIsTty()) writeAll(STDOUT_FILENO, kHide, sizeof kHide - 1);
}

void conReset(void) {
  flushOut();
  gCon.ready = false;
  ensureReady();
}
