// F1: the keys with the document's own descriptions, in a frame over the page. The M
// row is left out under a document font; the print rows are listed under DOC_PRINT.
#include "viewer/commands/help.h"

#include "console/keys.h"
#include "console/screen.h"
#include "docformat/doc_format.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

// The key names, 12 characters each; entry k goes with keyHelp[k].
constexpr const char* kKeyLabels[22] = {
    "DOWN       -", "UP         -", "RIGHT      -", "LEFT       -", "CTRL+RIGHT -", "CTRL+LEFT  -",
    "PAGE DOWN  -", "PAGE UP    -", "HOME       -", "END        -", "ESC        -", "F1         -",
    "M          -", "S          -", "C          -", "I          -", "J          -", "O          -",
    "F, SHIFT+F -", "B, SHIFT+B -", "ALT+P      -", "CTRL+P     -",
};
constexpr int kLeftKeys = 11;       // DOWN to ESC
constexpr int kModeKey = 12;        // M
constexpr int kFirstPrintKey = 20;  // ALT+P, then CTRL+P

void putKey(int k, int labelColumn, int row, int box) {
  putTextAt(labelColumn, row, kKeyLabels[k], 14, box);
  putTextAt(labelColumn + 13, row, gLanguage.keyHelp[k], 11, box);
}

}  // namespace

int helpTopRow(int screenRows) { return (screenRows - 18) / 2 + 1; }

void drawHelpScreen(void) {
  const ViewerState& v = gViewer;
  const uint8_t flags = gDocHeader.flags;
  const int box = v.backColor == 1 ? 5 : 1;
  const int top = helpTopRow(v.screenRows);
  drawFrameBox(2, top, 79, top + 18, 15, box, 0);
  putTextCentered(top + 2, gLanguage.helpTitle, 7, box);
  for (int k = 0; k < kLeftKeys; k++) putKey(k, 4, top + 4 + k, box);
  int row = top + 4;
  for (int k = kLeftKeys; k < kFirstPrintKey; k++) {
    if (k == kModeKey && (flags & DOC_FONT)) continue;
    putKey(k, 42, row++, box);
  }
  if (flags & DOC_PRINT)
    for (int k = kFirstPrintKey; k < 22; k++) putKey(k, 42, row++, box);
  putTextCentered(top + 16, gLanguage.helpFooter, 7, box);
}

void showHelpScreen(void) {
  ViewerState& v = gViewer;
  const int rows = v.screenRows;
  screenGetRect(1, 1, kScreenCols, rows, v.screenSave);
  drawHelpScreen();
  v.lastKey = readBiosKey();
  // A change of the row count while the help waited has laid the page out again under
  // it; the saved screen belongs to the old one.
  if (v.screenRows != rows) return;
  screenPutRect(1, 1, kScreenCols, rows, v.screenSave);
}
