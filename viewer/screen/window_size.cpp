#include "viewer/screen/window_size.h"

#include <cstdio>
#include <cstring>

#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/screen/screen_mode.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"

namespace {

// The screen as it stood when the window became too small, to be put back unchanged:
// whatever was open (a menu, a prompt) is still waiting for its key.
struct SmallWindow {
  bool active;
  bool leave;  // Esc was pressed while too small
  ScreenCell cells[kScreenMaxRows * kScreenCols];
  int cursorX, cursorY;
  bool cursorVisible;
  int windowRows;  // the window's rows (at most 50) the page was last laid out for
  bool fitting;    // the key loop runs: a resize lays the screen out
  bool relaid;     // the page was laid out anew since the key wait began
};
SmallWindow gSmall;

constexpr char kRequest[] = "Please make the window at least 80 x 20";

void showRequest(int cols, int rows) {
  int width = cols < kScreenCols ? cols : kScreenCols;
  int height = rows < gViewer.screenRows ? rows : gViewer.screenRows;
  if (width < 1 || height < 1) return;
  char line[sizeof kRequest];
  snprintf(line, sizeof line, "%.*s", width, kRequest);
  screenSetColors(7, 0);
  screenClear();
  putTextAt((width - int(strlen(line))) / 2 + 1, (height + 1) / 2, line, 15, 0);
  screenSetCursorVisible(false);
}

}  // namespace

bool fitWindow(int cols, int rows) {
  if (cols < kScreenMinCols || rows < kScreenMinRows) {
    if (!gSmall.active) {
      screenGetRect(1, 1, kScreenCols, kScreenMaxRows, gSmall.cells);
      gSmall.cursorX = screenWhereX();
      gSmall.cursorY = screenWhereY();
      gSmall.cursorVisible = screenCursorVisible();
      gSmall.active = true;
    }
    showRequest(cols, rows);
    return false;
  }
  if (gSmall.active) {
    gSmall.active = false;
    screenPutRect(1, 1, kScreenCols, kScreenMaxRows, gSmall.cells);
    screenGotoXY(gSmall.cursorX, gSmall.cursorY);
    screenSetCursorVisible(gSmall.cursorVisible);
  }
  // Every change of the window's rows lays the page out for them, as at start.
  int windowRows = rows > kScreenMaxRows ? kScreenMaxRows : rows;
  if (windowRows != gSmall.windowRows) {
    gSmall.windowRows = windowRows;
    fitScreenToWindow(windowRows);
    // Whatever waited for a key over the old layout (a prompt, a message, a menu) has
    // been drawn over: its wait ends, and so does the command.
    gSmall.relaid = true;
    return true;
  }
  return false;
}

bool fitWindowToTerminal(void) {
  int cols, rows;
  screenTerminalSize(&cols, &rows);
  return fitWindow(cols, rows);
}

void startFittingWindow(void) { gSmall.fitting = true; }

uint16_t waitForKey(bool mouse) {
  gSmall.relaid = false;
  for (;;) {
    screenRefresh();
    uint16_t key = readKeyEvent(mouse);
    if (key != KEY_RESIZED) return key;
    if (gSmall.fitting) fitWindowToTerminal();
    screenRedrawAll();
    if (gSmall.relaid) return KEY_NONE;
  }
}

bool windowTooSmall(void) { return gSmall.active; }

bool takeKeyForWindow(uint16_t key) {
  if (!gSmall.active) return true;
  if (key != KEY_ESC) return false;
  gSmall.leave = true;
  return true;
}

bool leaveRequested(void) { return gSmall.leave; }

void resetWindowState(void) {
  gSmall.active = false;
  gSmall.leave = false;
  int cols, rows;
  screenTerminalSize(&cols, &rows);
  gSmall.windowRows = rows > kScreenMaxRows ? kScreenMaxRows : rows;
}
