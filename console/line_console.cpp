#include "console/line_console.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/dos_colours.h"
#include "console/terminal.h"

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

LineConsole con;
volatile sig_atomic_t cursorMovedElsewhere = 0;

// Output is gathered per call and sent in one write.
char outBuf[8192];
volatile sig_atomic_t outLen = 0;
volatile sig_atomic_t outSending = 0;  // a write of outBuf is under way
// Redirected output held across calls goes out in pieces of this size at most: what a
// pipe takes in one write, so a reader gets it whole.
constexpr int kHeldPiece = 4096;
bool holding = false;

void flushOut(void) {
  if (outLen > 0) {
    outSending = 1;
    writeAll(STDOUT_FILENO, outBuf, size_t(outLen));
    outLen = 0;
    outSending = 0;
  }
}

// At exit or on a fatal signal, what is held still goes out, unless the reader has
// stopped reading: a full pipe must not keep a signalled program alive. A held piece is
// at most what one free buffer of a pipe takes.
void flushHeldNow(void) {
  if (outLen > 0 && !outSending && termWritableNow(STDOUT_FILENO)) writeAll(STDOUT_FILENO, outBuf, size_t(outLen));
  outLen = 0;
}

void emit(const char* s, int n) {
  int cap = holding ? kHeldPiece : int(sizeof outBuf);
  if (outLen + n > cap) flushOut();
  if (n > cap) {
    writeAll(STDOUT_FILENO, s, size_t(n));
    return;
  }
  memcpy(outBuf + outLen, s, size_t(n));
  // Counted only once copied, for the signal path above.
  std::atomic_signal_fence(std::memory_order_release);
  outLen = outLen + n;
}

void ensureReady(void) {
  if (con.ready) return;
  con.ready = true;
  con.tty = stdoutIsTty();
  con.utf8 = localeIsUtf8();
  con.length = 0;
  con.column = 1;
  con.emitted = 1;
  con.blankTo = 1;
  con.row = 1;
}

// One cell's glyph as the output shows it. Control bytes never reach the terminal
// raw: they would act as commands there.
void emitGlyph(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) {
    char c = char(b);
    emit(&c, 1);
    return;
  }
  if (con.utf8) {
    char u[4];
    int n = cp437ToUtf8(b, u);
    emit(u, n);
    return;
  }
  // 0x80-0x9F are C1 controls to an 8-bit terminal (0x9B opens a sequence).
  if (b >= 0xA0) {
    char c = char(b);
    emit(&c, 1);
    return;
  }
  emit("?", 1);
}

// Brings the real cursor to the logical column before text is written there.
void syncCursor(void) {
  int target = con.column;
  // After a suspend the shell has moved the real cursor, to a line of its own: the
  // line so far is drawn again there (a progress label, a prompt and its masks).
  if (cursorMovedElsewhere && con.tty) {
    cursorMovedElsewhere = 0;
    emit("\r", 1);
    int upTo = con.length < kMaxCells ? con.length : kMaxCells;
    for (int c = 1; c <= upTo; c++) emitGlyph(uint8_t(con.cells[c - 1]));
    con.emitted = upTo + 1;
  }
  if (target == con.emitted) return;
  if (con.tty) {
    char seq[16];
    int n = snprintf(seq, sizeof seq, "\x1b[%dG", target);
    emit(seq, n);
  } else {
    int from = con.emitted;
    if (target < from) {
      emit("\r", 1);
      from = 1;
    }
    for (int c = from; c < target; c++) {
      uint8_t b = c <= con.length ? uint8_t(con.cells[c - 1]) : uint8_t(' ');
      emitGlyph(b);
    }
  }
  con.emitted = target;
}

void newLine(void) {
  // Blanks that end a line are kept where the cursor still stands after them.
  int keep = con.column < con.blankTo ? con.column : con.blankTo;
  if (keep > con.emitted) {
    con.column = keep;
    syncCursor();
  }
  emit("\n", 1);
  con.row++;
  con.length = 0;
  con.column = 1;
  con.emitted = 1;
  con.blankTo = 1;
}

void putCell(uint8_t b) {
  int col = con.column;
  // A blank past the end of the line shows nothing yet: off a terminal it is only
  // written when later text needs it.
  if (b == ' ' && col > con.length && !con.tty) {
    con.column++;
    if (con.column > con.blankTo) con.blankTo = con.column;
    return;
  }
  syncCursor();
  emitGlyph(b);
  if (col <= kMaxCells) {
    for (int c = con.length + 1; c < col; c++) con.cells[c - 1] = ' ';
    con.cells[col - 1] = char(b);
    if (col > con.length) con.length = col;
  }
  con.column++;
  con.emitted = con.column;
}

void writeBytes(const char* data, int n) {
  ensureReady();
  for (int i = 0; i < n; i++) {
    uint8_t b = uint8_t(data[i]);
    switch (b) {
      case '\n': newLine(); break;
      case '\r':
        con.column = 1;
        if (con.emitted != 1) {
          emit("\r", 1);
          con.emitted = 1;
        }
        break;
      case '\t': {
        int next = ((con.column - 1) / 8 + 1) * 8 + 1;
        while (con.column < next) putCell(' ');
        break;
      }
      case '\a': emit("\a", 1); break;
      default: putCell(b); break;
    }
  }
  if (!holding) flushOut();
}

bool cursorHidden = false;
volatile sig_atomic_t cursorHiddenNow = 0;
bool colorsSet = false;

void showCursorNow(void) {
  static const char kShow[] = "\x1b[?25h";
  if (stdoutIsTty()) writeAll(STDOUT_FILENO, kShow, sizeof kShow - 1);
}

void resetColorsNow(void) {
  static const char kReset[] = "\x1b[0m";
  if (stdoutIsTty()) writeAll(STDOUT_FILENO, kReset, sizeof kReset - 1);
}

}  // namespace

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
  if (hold && !con.tty) {
    termAddRestorer(flushHeldNow);
    holding = true;
    return;
  }
  holding = false;
  flushOut();
}

void conFlush(void) {
  ensureReady();
  if (con.tty) syncCursor();
  flushOut();
}

int conWhereX(void) {
  ensureReady();
  return con.column;
}

int conWhereY(void) {
  ensureReady();
  return con.row;
}

void conGotoXY(int x, int y) {
  (void)y;
  ensureReady();
  if (x < 1) x = 1;
  con.column = x;
  // On a terminal the cursor is seen (a prompt waits there); elsewhere the move is
  // made by the next text.
  if (con.tty) {
    syncCursor();
    flushOut();
  }
}

void conHideCursor(void) {
  ensureReady();
  if (!con.tty) return;
  if (!cursorHidden) termAddRestorer(showCursorNow);
  cursorHidden = true;
  cursorHiddenNow = 1;
  emit("\x1b[?25l", 6);
  flushOut();
}

void conShowCursor(void) {
  ensureReady();
  if (!con.tty) return;
  cursorHiddenNow = 0;
  emit("\x1b[?25h", 6);
  flushOut();
}

void conSetColors(int foreground, int background) {
  ensureReady();
  if (!con.tty) return;
  if (!colorsSet) termAddRestorer(resetColorsNow);
  colorsSet = true;
  foreground &= 15;
  background &= 15;
  int fg = (foreground < 8 ? 30 : 90) + dosColorToAnsi(foreground);
  int bg = (background < 8 ? 40 : 100) + dosColorToAnsi(background);
  char seq[24];
  int n = snprintf(seq, sizeof seq, "\x1b[%d;%dm", fg, bg);
  emit(seq, n);
  flushOut();
}

void conResetColors(void) {
  ensureReady();
  if (!con.tty) return;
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
    conWriteBytes(&target->mask, 1);
  }
}

void conSuspend(void) {
  if (cursorHiddenNow) showCursorNow();
}

void conResume(void) {
  static const char kHide[] = "\x1b[?25l";
  cursorMovedElsewhere = 1;
  if (cursorHiddenNow && stdoutIsTty()) writeAll(STDOUT_FILENO, kHide, sizeof kHide - 1);
}

void conReset(void) {
  flushOut();
  con.ready = false;
  ensureReady();
}
