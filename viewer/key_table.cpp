#include "viewer/key_table.h"

#include <string>

#include "format/doc_format.h"
#include "platform/keys.h"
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

// N: the search backwards; it repaints the screen itself.
KeyResult keyPreviousHit(void) {
  searchBackward();
  return KEY_NEXT;
}

// The search steps past its last match itself.
KeyResult keyContinueSearch(void) {
  continueSearch();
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

// Defined below the table, whose help column it lists.
KeyResult keyHelp(void);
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
// The last column is the key's row on the help screen: its name there and the number
// of its description in the language table; one key of a pair carries it.
constexpr KeyBinding kKeyTable[] = {
    {KEY_ESC, KEY_ALWAYS, keyEsc, {"ESC        -", 11}},
    {KEY_DOWN, KEY_ALWAYS, keyDown, {"DOWN       -", 1}},
    {KEY_UP, KEY_ALWAYS, keyUp, {"UP         -", 2}},
    {KEY_HOME, KEY_ALWAYS, keyHome, {"HOME       -", 9}},
    {KEY_END, KEY_ALWAYS, keyEnd, {"END        -", 10}},
    {KEY_PGDN, KEY_ALWAYS, keyPageDown, {"PAGE DOWN  -", 7}},
    {KEY_PGUP, KEY_ALWAYS, keyPageUp, {"PAGE UP    -", 8}},
    {keyOf('s'), KEY_ALWAYS, keySearch, {}},
    {keyOf('S'), KEY_ALWAYS, keySearch, {"S          -", 14}},
    {keyOf('o'), KEY_ALWAYS, keyRestoreColors, {}},
    {keyOf('O'), KEY_ALWAYS, keyRestoreColors, {"O          -", 18}},
    {keyOf('f'), KEY_ALWAYS, keyNextText, {"F, SHIFT+F -", 19}},
    {keyOf('F'), KEY_ALWAYS, keyPreviousText, {}},
    {keyOf('b'), KEY_ALWAYS, keyNextBack, {"B, SHIFT+B -", 20}},
    {keyOf('B'), KEY_ALWAYS, keyPreviousBack, {}},
    {keyOf('m'), KEY_NO_FONT, keyScreenMode, {}},
    {keyOf('M'), KEY_NO_FONT, keyScreenMode, {"M          -", 13}},
    {keyOf('i'), KEY_ALWAYS, keyIndexMenu, {}},
    {keyOf('I'), KEY_ALWAYS, keyIndexMenu, {"I          -", 16}},
    {keyOf('c'), KEY_ALWAYS, keyContinueSearch, {}},
    {keyOf('C'), KEY_ALWAYS, keyContinueSearch, {"C, SHIFT+N -", 15}},
    {keyOf('N'), KEY_ALWAYS, keyPreviousHit, {}},
    {keyOf('j'), KEY_ALWAYS, keyJump, {}},
    {keyOf('J'), KEY_ALWAYS, keyJump, {"J          -", 17}},
    {KEY_F1, KEY_ALWAYS, keyHelp, {"F1         -", 12}},
    {KEY_RIGHT, KEY_ALWAYS, keyRight, {"RIGHT      -", 3}},
    {KEY_LEFT, KEY_ALWAYS, keyLeft, {"LEFT       -", 4}},
    {KEY_CTRL_RIGHT, KEY_ALWAYS, keyFullRight, {"CTRL+RIGHT -", 5}},
    {KEY_CTRL_LEFT, KEY_ALWAYS, keyFullLeft, {"CTRL+LEFT  -", 6}},
    {KEY_ALT_P, KEY_WITH_PRINT, keyPrintAll, {"ALT+P      -", 21}},
    {KEY_CTRL_P, KEY_WITH_PRINT, keyPrintRange, {"CTRL+P     -", 22}},
    // Aliases.
    {keyOf('q'), KEY_ALWAYS, keyEsc, {}},
    {keyOf('Q'), KEY_ALWAYS, keyEsc, {}},
    {keyOf(' '), KEY_ALWAYS, keyPageDown, {}},
    {keyOf('/'), KEY_ALWAYS, keySearch, {}},
    {keyOf('n'), KEY_ALWAYS, keyContinueSearch, {}},
    {keyOf('g'), KEY_ALWAYS, keyHome, {}},
    {keyOf('G'), KEY_ALWAYS, keyEnd, {}},
    {keyOf('?'), KEY_ALWAYS, keyHelp, {}},
    {keyOf('h'), KEY_ALWAYS, keyHelp, {}},
    // The mouse wheel; a click on the page does nothing.
    {KEY_WHEEL_DOWN, KEY_ALWAYS, keyWheelDown, {}},
    {KEY_WHEEL_UP, KEY_ALWAYS, keyWheelUp, {}},
};

// One description for each key the help lists: as many as the language table holds.
constexpr int kHelpRows = int(sizeof LanguageTable::keyHelp / sizeof LanguageTable::keyHelp[0]);
constexpr bool helpColumnComplete(void) {
  for (int d = 1; d <= kHelpRows; d++) {
    int rows = 0;
    for (const KeyBinding& b : kKeyTable)
      if (b.help.description == d) {
        rows++;
        if (std::char_traits<char>::length(b.help.label) != kHelpLabelWidth) return false;
      }
    if (rows != 1) return false;
  }
  for (const KeyBinding& b : kKeyTable)
    if (b.help.description < 0 || b.help.description > kHelpRows) return false;
  return true;
}
static_assert(helpColumnComplete(), "each keyHelp description is listed by exactly one key, under a 12-character name");

bool applies(KeyCondition condition, uint8_t flags) {
  switch (condition) {
    case KEY_WITH_PRINT: return (flags & DOC_PRINT) != 0;
    case KEY_NO_FONT: return (flags & DOC_FONT) == 0;
    case KEY_ALWAYS: break;
  }
  return true;
}

// The help lists the rows that apply under the document's flags, in description order.
KeyResult keyHelp(void) {
  const uint8_t flags = gDocument.header.flags;
  HelpRow rows[kHelpRows];
  int count = 0;
  for (int d = 1; d <= kHelpRows; d++)
    for (const KeyBinding& b : kKeyTable)
      if (b.help.description == d && applies(b.condition, flags)) rows[count++] = b.help;
  showHelpScreen(rows, count);
  return KEY_NEXT;
}

}  // namespace

const KeyBinding* findKeyBinding(uint16_t key, uint8_t flags) {
  for (const KeyBinding& b : kKeyTable)
    if (b.key == key) return applies(b.condition, flags) ? &b : nullptr;
  return nullptr;
}

int dispatchKey(uint16_t key) {
  const KeyBinding* b = findKeyBinding(key, gDocument.header.flags);
  if (b == nullptr) return 0;
  KeyResult result = b->handler();
  if (result == KEY_QUIT) return 1;
  if (result == KEY_REDRAW) drawPage();
  return 0;
}

void runKeyLoop(void) {
  drawPage();
  // A window too small from the start asks for more, as it does later, over the page.
  if (!windowTooSmall()) fitWindowToTerminal();
  for (;;) {
    if (dispatchKey(waitForKey(true))) return;
    // Esc in a window below the minimum leaves from whatever command took it.
    if (leaveRequested()) {
      exitViewer();
      return;
    }
  }
}
