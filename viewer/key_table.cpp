#include "viewer/key_table.h"

#include "console/keys.h"
#include "docformat/byte_scan.h"
#include "docformat/doc_format.h"
#include "viewer/commands/help.h"
#include "viewer/commands/index_menu.h"
#include "viewer/commands/jump.h"
#include "viewer/commands/print.h"
#include "viewer/commands/search.h"
#include "viewer/screen/colours.h"
#include "viewer/screen/exit_sequence.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/screen_mode.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// Movements report whether anything moved; only a move is redrawn.
KeyResult redrawIf(int moved) { return moved ? KEY_REDRAW : KEY_NEXT; }

KeyResult keyEsc(void) {
  exitViewer();
  return KEY_QUIT;
}
KeyResult keyDown(void) { return redrawIf(moveLineDown()); }
KeyResult keyUp(void) { return redrawIf(moveLineUp()); }
KeyResult keyHome(void) { return redrawIf(moveHome()); }
KeyResult keyEnd(void) { return redrawIf(moveEnd()); }
KeyResult keyPageDown(void) { return redrawIf(movePageDown()); }
KeyResult keyPageUp(void) { return redrawIf(movePageUp()); }
KeyResult keyRight(void) { return redrawIf(shiftRight()); }
KeyResult keyLeft(void) { return redrawIf(shiftLeft()); }
KeyResult keyFullRight(void) { return redrawIf(shiftFullRight()); }
KeyResult keyFullLeft(void) { return redrawIf(shiftFullLeft()); }

// A wheel notch: three lines, each as Down or Up, with the window read anew between
// them as a redraw would leave it.
constexpr int kWheelLines = 3;
KeyResult wheel(int (*move)(void)) {
  int moved = 0;
  for (int i = 0; i < kWheelLines; i++) {
    if (!move()) break;
    moved = 1;
    loadPageWindow();
  }
  return redrawIf(moved);
}
KeyResult keyWheelDown(void) { return wheel(moveLineDown); }
KeyResult keyWheelUp(void) { return wheel(moveLineUp); }

KeyResult keyRestoreColors(void) {
  restoreDocumentColors();
  return KEY_REDRAW;
}
KeyResult keyNextText(void) {
  nextTextColor();
  return KEY_REDRAW;
}
KeyResult keyPreviousText(void) {
  previousTextColor();
  return KEY_REDRAW;
}
KeyResult keyNextBack(void) {
  nextBackColor();
  return KEY_REDRAW;
}
KeyResult keyPreviousBack(void) {
  previousBackColor();
  return KEY_REDRAW;
}
// The switch draws the bars and the page itself.
KeyResult keyScreenMode(void) {
  switchScreenMode();
  return KEY_NEXT;
}

// The search repaints the screen itself.
KeyResult keySearch(void) {
  gViewer.savedTop = gViewer.topOffset;
  runSearch(true);
  return KEY_NEXT;
}

// Continue: step past the match shown in row 3 so the search looks beyond it, and step
// back when nothing further was found, so that the next C starts from the same place.
KeyResult keyContinueSearch(void) {
  ViewerState& v = gViewer;
  // Nothing to continue: moving the top first would only put it mid-line.
  if (v.searchText[0] == 0) return KEY_NEXT;
  v.continueTop = v.topOffset;
  v.continueMoved = 0;
  if (v.searchHit == 1 && v.topOffset < v.lastPageBreak) {
    checkPageWindow();
    int32_t first = findByte(v.pageWindow, kPageWindow, kCR);
    int32_t second = first >= 0 ? findByte(v.pageWindow + first + 1, kPageWindow - first - 1, kCR) : -1;
    if (second >= 0) v.topOffset = add32(v.topOffset, first + 1 + second + 2);
    v.topLine = add32(v.topLine, 2);
    v.continueMoved = 1;
  }
  v.savedTop = v.topOffset;
  runSearch(false);
  // Laid out anew while "not found" waited (the layout's drawing cleared searchHit):
  // ended as Esc ends it, from the restored top.
  const bool relaidOut = v.lastKey == KEY_NONE;
  if ((v.searchHit == -1 || relaidOut) && v.continueMoved == 1) {
    v.topOffset = v.continueTop;
    v.topLine = sub32(v.topLine, 2);
    v.searchHit = 1;
    loadPageWindow();
    if (relaidOut) {
      if (v.topOffset > v.lastPageBreak) moveEnd();
      drawPage();
      v.searchHit = 1;
    }
  }
  return KEY_NEXT;
}

KeyResult keyIndexMenu(void) {
  ViewerState& v = gViewer;
  v.savedTop = v.topOffset;
  showIndexMenu();
  if (v.topOffset > v.savedTop) countLinesForward();
  if (v.topOffset < v.savedTop) countLinesBack();
  // Redrawn also after Esc.
  return KEY_REDRAW;
}

// The page is redrawn after the jump, also when nothing moved.
KeyResult keyJump(void) {
  jumpToPage();
  return KEY_REDRAW;
}

KeyResult keyHelp(void) {
  showHelpScreen();
  return KEY_NEXT;
}
KeyResult keyPrintAll(void) {
  printDocument(false);
  return KEY_NEXT;
}
KeyResult keyPrintRange(void) {
  printDocument(true);
  return KEY_NEXT;
}

// The document's own keys first, then the aliases readers bring from other viewers:
// each alias a row of its own, on a key the document leaves free.
const KeyBinding kKeyTable[] = {
    {KEY_ESC, KEY_ALWAYS, keyEsc},
    {KEY_DOWN, KEY_ALWAYS, keyDown},
    {KEY_UP, KEY_ALWAYS, keyUp},
    {KEY_HOME, KEY_ALWAYS, keyHome},
    {KEY_END, KEY_ALWAYS, keyEnd},
    {KEY_PGDN, KEY_ALWAYS, keyPageDown},
    {KEY_PGUP, KEY_ALWAYS, keyPageUp},
    {keyOf('s'), KEY_ALWAYS, keySearch},
    {keyOf('S'), KEY_ALWAYS, keySearch},
    {keyOf('o'), KEY_ALWAYS, keyRestoreColors},
    {keyOf('O'), KEY_ALWAYS, keyRestoreColors},
    {keyOf('f'), KEY_ALWAYS, keyNextText},
    {keyOf('F'), KEY_ALWAYS, keyPreviousText},
    {keyOf('b'), KEY_ALWAYS, keyNextBack},
    {keyOf('B'), KEY_ALWAYS, keyPreviousBack},
    {keyOf('m'), KEY_NO_FONT, keyScreenMode},
    {keyOf('M'), KEY_NO_FONT, keyScreenMode},
    {keyOf('i'), KEY_ALWAYS, keyIndexMenu},
    {keyOf('I'), KEY_ALWAYS, keyIndexMenu},
    {keyOf('c'), KEY_ALWAYS, keyContinueSearch},
    {keyOf('C'), KEY_ALWAYS, keyContinueSearch},
    {keyOf('j'), KEY_ALWAYS, keyJump},
    {keyOf('J'), KEY_ALWAYS, keyJump},
    {KEY_F1, KEY_ALWAYS, keyHelp},
    {KEY_RIGHT, KEY_ALWAYS, keyRight},
    {KEY_LEFT, KEY_ALWAYS, keyLeft},
    {KEY_CTRL_RIGHT, KEY_ALWAYS, keyFullRight},
    {KEY_CTRL_LEFT, KEY_ALWAYS, keyFullLeft},
    {KEY_ALT_P, KEY_WITH_PRINT, keyPrintAll},
    {KEY_CTRL_P, KEY_WITH_PRINT, keyPrintRange},
    // Aliases.
    {keyOf('q'), KEY_ALWAYS, keyEsc},
    {keyOf('Q'), KEY_ALWAYS, keyEsc},
    {keyOf(' '), KEY_ALWAYS, keyPageDown},
    {keyOf('/'), KEY_ALWAYS, keySearch},
    {keyOf('n'), KEY_ALWAYS, keyContinueSearch},
    {keyOf('g'), KEY_ALWAYS, keyHome},
    {keyOf('G'), KEY_ALWAYS, keyEnd},
    {keyOf('?'), KEY_ALWAYS, keyHelp},
    {keyOf('h'), KEY_ALWAYS, keyHelp},
    // The mouse wheel; a click on the page does nothing.
    {KEY_WHEEL_DOWN, KEY_ALWAYS, keyWheelDown},
    {KEY_WHEEL_UP, KEY_ALWAYS, keyWheelUp},
};

bool applies(KeyCondition condition, uint8_t flags) {
  switch (condition) {
    case KEY_WITH_PRINT: return (flags & DOC_PRINT) != 0;
    case KEY_NO_FONT: return (flags & DOC_FONT) == 0;
    case KEY_ALWAYS: break;
  }
  return true;
}

}  // namespace

const KeyBinding* findKeyBinding(uint16_t key, uint8_t flags) {
  for (const KeyBinding& b : kKeyTable)
    if (b.key == key) return applies(b.condition, flags) ? &b : nullptr;
  return nullptr;
}

int dispatchKey(uint16_t key) {
  const KeyBinding* b = findKeyBinding(key, gDocHeader.flags);
  if (b == nullptr) return 0;
  KeyResult result = b->handler();
  if (result == KEY_QUIT) return 1;
  if (result == KEY_REDRAW) drawPage();
  return 0;
}

void runKeyLoop(void) {
  drawPage();
  for (;;) {
    gViewer.lastKey = readKeyOrMouse();
    if (dispatchKey(gViewer.lastKey)) return;
    // Esc in a window below the minimum leaves from whatever command took it.
    if (leaveRequested()) {
      exitViewer();
      return;
    }
  }
}
