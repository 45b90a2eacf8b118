// The full screen on a Windows console: a console screen buffer of its own, active
// from the first page to the exit, the cells written as they are (the character and
// its attribute, a wide character as a leading and a trailing cell), only the rows that
// changed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"
#include "platform/screen_render.h"
#include "platform/terminal.h"
#include "platform/windows/console_keys.h"

namespace {

struct Backend {
  HANDLE user;    // the buffer that was active before, given back at every exit
  HANDLE screen;  // ours
  volatile LONG active;
  ScreenCell shown[kScreenMaxRows * kScreenCols];
  bool shownValid;
  CONSOLE_CURSOR_INFO userCursor;
  bool noColor;  // NO_COLOR: plain and reverse video only
  char message[160];
};
Backend gBe = {};

// Runs at exit, on Ctrl+C and console close and on a crash alike.
void giveBackUserBuffer(void) {
  if (InterlockedExchange(&gBe.active, 0) == 0) return;
  consoleReportMouse(false);
  SetConsoleActiveScreenBuffer(gBe.user);
}

bool windowSize(HANDLE h, int* cols, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info)) return false;
  *cols = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

HANDLE shownBuffer(void) { return gBe.active ? gBe.screen : GetStdHandle(STD_OUTPUT_HANDLE); }

int checkSize(int* cols, int* rows) {
  gBe.message[0] = 0;
  if (!stdoutIsTty() || !windowSize(GetStdHandle(STD_OUTPUT_HANDLE), cols, rows)) {
    snprintf(gBe.message, sizeof gBe.message, "The viewer needs a console window: standard output is not one.");
    return -1;
  }
  // A window too small is no refusal: the program asks for a larger one.
  return 0;
}

// Our buffer is exactly the window, so that nothing scrolls beside the page.
void fitBufferToWindow(void) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(gBe.screen, &info)) return;
  COORD size = {SHORT(info.srWindow.Right - info.srWindow.Left + 1),
                SHORT(info.srWindow.Bottom - info.srWindow.Top + 1)};
  SMALL_RECT window = {0, 0, SHORT(size.X - 1), SHORT(size.Y - 1)};
  SetConsoleWindowInfo(gBe.screen, TRUE, &window);
  SetConsoleScreenBufferSize(gBe.screen, size);
}

}  // namespace

const char* terminalBackendMessage(void) { return gBe.message; }

int terminalBackendCheck(void) {
  int cols, rows;
  return checkSize(&cols, &rows);
}

int terminalBackendOpen(int* rows) {
  int cols, termRows;
  if (checkSize(&cols, &termRows) != 0) return -1;
  // A handle of the user's buffer itself: the standard one may stand for whichever
  // buffer is active (so on Wine), which would give ours back to itself at the exit.
  if (!gBe.user)
    gBe.user = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (gBe.user == INVALID_HANDLE_VALUE) gBe.user = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!gBe.screen)
    gBe.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (gBe.screen == INVALID_HANDLE_VALUE || gBe.screen == nullptr) {
    gBe.screen = nullptr;
    snprintf(gBe.message, sizeof gBe.message, "The viewer cannot make a console screen buffer.");
    return -1;
  }
  fflush(stdout);  // start-up lines still in the buffer belong to the user's screen
  termInstallHandlers();
  termAddRestorer(giveBackUserBuffer);
  termEnterRaw();
  SetConsoleActiveScreenBuffer(gBe.screen);
  gBe.active = 1;
  const char* mouse = getenv("VRN_MOUSE");
  consoleReportMouse(!(mouse && strcmp(mouse, "off") == 0));
  fitBufferToWindow();
  gBe.shownValid = false;
  gBe.noColor = noColorWanted();
  *rows = termRows < kScreenMaxRows ? termRows : kScreenMaxRows;
  return 0;
}

void terminalBackendClose(void) {
  giveBackUserBuffer();
  termRestore();
}

namespace {

// A console cell holds one UTF-16 unit: a character beyond the BMP shows as U+FFFD in
// its cells, a half of a wide character without its partner as a blank.
WCHAR consoleChar(const ScreenCell* row, int x) {
  const ScreenCell& c = row[x];
  bool whole = c.part == CELL_SINGLE || (c.part == CELL_LEAD && x + 1 < kScreenCols && row[x + 1].part == CELL_TRAIL) ||
               (c.part == CELL_TRAIL && x > 0 && row[x - 1].part == CELL_LEAD);
  uint32_t ch = c.part == CELL_TRAIL ? row[x - 1].ch : c.ch;
  if (!whole || ch == 0 || ch < 0x20) return L' ';
  return ch > 0xFFFF ? WCHAR(0xFFFD) : WCHAR(ch);
}

}  // namespace

void terminalBackendFlush(const ScreenCell* memory, int rows, int cursorX, int cursorY, bool cursorVisible, bool full) {
  if (!gBe.active) return;
  if (full) {
    fitBufferToWindow();
    gBe.shownValid = false;
  }
  int cols, termRows;
  if (!windowSize(gBe.screen, &cols, &termRows)) return;
  int width = cols < kScreenCols ? cols : kScreenCols;
  CHAR_INFO line[kScreenCols];
  for (int y = 0; y < rows && y < termRows; y++) {
    const ScreenCell* row = memory + y * kScreenCols;
    ScreenCell* was = gBe.shown + y * kScreenCols;
    if (gBe.shownValid && memcmp(row, was, kScreenCols * sizeof(ScreenCell)) == 0) continue;
    for (int x = 0; x < kScreenCols; x++) {
      line[x].Char.UnicodeChar = consoleChar(row, x);
      line[x].Attributes = gBe.noColor ? noColorAttr(row[x].attr) : row[x].attr;
      if (row[x].part == CELL_LEAD && line[x].Char.UnicodeChar != L' ') line[x].Attributes |= COMMON_LVB_LEADING_BYTE;
      if (row[x].part == CELL_TRAIL && line[x].Char.UnicodeChar != L' ') line[x].Attributes |= COMMON_LVB_TRAILING_BYTE;
    }
    COORD size = {SHORT(kScreenCols), 1};
    COORD from = {0, 0};
    SMALL_RECT to = {0, SHORT(y), SHORT(width - 1), SHORT(y)};
    WriteConsoleOutputW(gBe.screen, line, size, from, &to);
    memcpy(was, row, kScreenCols * sizeof(ScreenCell));
  }
  gBe.shownValid = true;
  CONSOLE_CURSOR_INFO ci = {25, cursorVisible ? TRUE : FALSE};
  SetConsoleCursorInfo(gBe.screen, &ci);
  if (cursorVisible) {
    COORD at = {SHORT(cursorX - 1), SHORT(cursorY - 1)};
    SetConsoleCursorPosition(gBe.screen, at);
  }
}

void terminalBackendSize(int* cols, int* rows) {
  if (!windowSize(shownBuffer(), cols, rows)) {
    *cols = kScreenCols;
    *rows = 25;
  }
}

int terminalBackendRowsFor(int wanted) {
  int cols, rows;
  terminalBackendSize(&cols, &rows);
  int r = screenRowsForMode(wanted, rows);
  return r > kScreenMaxRows ? kScreenMaxRows : r;
}

void terminalBackendBeep(void) { Beep(900, 100); }

// A console window shows the code page 437 glyphs in its own font.
void terminalBackendLoadFont(const uint8_t*) {}
void terminalBackendRestoreFont(void) {}
