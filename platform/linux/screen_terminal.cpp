// The terminal back end: the video memory shown on the terminal on standard output,
// in its alternate screen, keys raw, everything put back on every way out.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/vt_services.h"
#include "platform/screen_backend.h"
#include "platform/screen_render.h"
#include "platform/terminal.h"

namespace {

struct Backend {
  TermRender render;
  char out[kRenderBufferSize];
  bool vt;  // a Linux virtual console: real tone and font, no alternate screen
  bool altScreen;
  const char* enterSeq;
  const char* leaveSeq;
  volatile sig_atomic_t active;     // full screen shown (not suspended, not closed)
  volatile sig_atomic_t suspended;  // left for a Ctrl+Z; comes back on SIGCONT
  bool hooksInstalled;
  char message[160];
};
Backend gBe = {};
constexpr int kOutFd = STDOUT_FILENO;

void writeText(const char* s) { writeAll(kOutFd, s, strlen(s)); }

// Everything below runs from signal handlers too: write(2) and ioctl only.
void leaveFullScreen(void) {
  if (!gBe.active) return;
  gBe.active = 0;
  writeText(gBe.leaveSeq);
}

void restoreAll(void) {
  vtRestoreFont(kOutFd);
  leaveFullScreen();
  gBe.suspended = 0;
}

void onSuspendLeave(void) {
  gBe.suspended = gBe.active;
  vtSuspendFont(kOutFd);
  leaveFullScreen();
}

void onSuspendResume(void) {
  vtReloadFont(kOutFd);
  if (gBe.suspended) {
    gBe.suspended = 0;
    writeText(gBe.enterSeq);
    gBe.active = 1;
    // The contents come back with the full redraw that the key reader is woken for.
  }
}

void installHooks(void) {
  if (gBe.hooksInstalled) return;
  gBe.hooksInstalled = true;
  termInstallHandlers();
  termAddRestorer(restoreAll);
  termSetSuspendHooks(onSuspendLeave, onSuspendResume);
}

void querySize(int fd, int* cols, int* rows) {
  struct winsize ws;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    return;
  }
  // A terminal that does not know its size (a serial line): what the shell says, else
  // the classic 80 x 24.
  const char* c = getenv("COLUMNS");
  const char* l = getenv("LINES");
  *cols = c && atoi(c) > 0 ? atoi(c) : 80;
  *rows = l && atoi(l) > 0 ? atoi(l) : 24;
}

}  // namespace

const char* terminalBackendMessage(void) { return gBe.message; }

namespace {

int checkSize(int* cols, int* termRows) {
  gBe.message[0] = 0;
  if (!isatty(kOutFd)) {
    snprintf(gBe.message, sizeof gBe.message, "The viewer needs a terminal: standard output is not one.");
    return -1;
  }
  const char* term = getenv("TERM");
  if (term && strcmp(term, "dumb") == 0) {
    snprintf(gBe.message, sizeof gBe.message, "The viewer needs a terminal that can place text: TERM is \"dumb\".");
    return -1;
  }
  // A window too small is no refusal: the program asks for a larger one (as while it
  // runs) and lays its page out once it has one.
  querySize(kOutFd, cols, termRows);
  return 0;
}

}  // namespace

int terminalBackendCheck(void) {
  int cols, termRows;
  return checkSize(&cols, &termRows);
}

int terminalBackendOpen(int* rows) {
  int cols, termRows;
  if (checkSize(&cols, &termRows) != 0) return -1;
  gBe.vt = vtIsTextConsole(kOutFd);
  // TERM=linux over a remote login is the Linux console too, only far away: no
  // alternate screen and its own colours, though no tone or font from here.
  const char* term = getenv("TERM");
  bool linuxConsole = gBe.vt || (term && strncmp(term, "linux", 5) == 0);
  gBe.altScreen = !linuxConsole;
  // VRN_MOUSE=off: for readers who select text with a plain drag.
  const char* mouse = getenv("VRN_MOUSE");
  bool wantMouse = !(mouse && strcmp(mouse, "off") == 0);
  gBe.enterSeq = renderEnterSequence(gBe.altScreen, wantMouse);
  gBe.leaveSeq = renderLeaveSequence(gBe.altScreen, wantMouse);
  installHooks();
  termEnterRaw();
  fflush(stdout);  // start-up lines still in the buffer belong to the plain screen
  renderInit(&gBe.render, renderEncodingForLocale(), cols, termRows);
  renderUseClassicColors(&gBe.render, linuxConsole);
  renderUseNoColor(&gBe.render, noColorWanted());
  writeText(gBe.enterSeq);
  gBe.active = 1;
  *rows = termRows < kScreenMaxRows ? termRows : kScreenMaxRows;
  return 0;
}

void terminalBackendClose(void) {
  vtRestoreFont(kOutFd);
  leaveFullScreen();
  gBe.suspended = 0;
  termRestore();
}

void terminalBackendFlush(const ScreenCell* memory, int rows, int cursorX, int cursorY, bool cursorVisible, bool full) {
  if (!gBe.active) return;
  if (full) {
    int cols, termRows;
    querySize(kOutFd, &cols, &termRows);
    gBe.render.termCols = cols;
    gBe.render.termRows = termRows;
  }
  size_t n = renderFrame(&gBe.render, memory, rows, cursorX, cursorY, cursorVisible, full, gBe.out);
  if (n > 0) writeAll(kOutFd, gBe.out, n);
}

void terminalBackendSize(int* cols, int* rows) { querySize(kOutFd, cols, rows); }

int terminalBackendRowsFor(int wanted) {
  int cols, termRows;
  querySize(kOutFd, &cols, &termRows);
  int r = screenRowsForMode(wanted, termRows);
  return r > kScreenMaxRows ? kScreenMaxRows : r;
}

void terminalBackendBeep(void) {
  int fd = kOutFd;
  if (!isatty(fd)) return;
  vtBeep(fd, vtIsTextConsole(fd), 900, 100);
}

void terminalBackendLoadFont(const uint8_t* glyphs4096) {
  if (!vtIsTextConsole(kOutFd)) return;
  if (!gBe.leaveSeq) gBe.leaveSeq = renderLeaveSequence(false, false);
  if (!gBe.enterSeq) gBe.enterSeq = renderEnterSequence(false, false);
  installHooks();
  vtLoadFont(kOutFd, glyphs4096);
}

void terminalBackendRestoreFont(void) { vtRestoreFont(kOutFd); }
