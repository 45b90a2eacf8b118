// F1: the keys with the document's own descriptions, in a frame over the page. Which
// keys are listed, and under which flags, the key table says.
#include "viewer/commands/help.h"

#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/language.h"

namespace {

void putKey(const HelpRow& r, int labelColumn, int row, int box) {
  putTextAt(labelColumn, row, r.label, 14, box);
  putTextAt(labelColumn + kHelpLabelWidth + 1, row, gLanguage.keyHelp[r.description - 1], 11, box);
}

}  // namespace

int helpTopRow(int screenRows) { return (screenRows - 18) / 2 + 1; }

void drawHelpScreen(const HelpRow* rows, int count) {
  const ViewerState& v = gViewer;
  const int box = v.backColor == 1 ? 5 : 1;
  const int top = helpTopRow(v.screenRows);
  drawFrameBox(2, top, 79, top + 18, 15, box, 0);
  putTextCentered(top + 2, gLanguage.helpTitle, 7, box);
  int left = top + 4, right = top + 4;
  for (int i = 0; i < count; i++) {
    if (rows[i].description <= kHelpLeftRows) putKey(rows[i], 4, left++, box);
    else putKey(rows[i], 42, right++, box);
  }
  putTextCentered(top + 16, gLanguage.helpFooter, 7, box);
}

void showHelpScreen(const HelpRow* rows, int count) {
  const int screenRows = gViewer.screenRows;
  screenGetRect(1, 1, kScreenCols, screenRows, gScratch.screenSave);
  drawHelpScreen(rows, count);
  waitForKey(false);
  // A change of the row count while the help waited has laid the page out again under
  // it; the saved screen belongs to the old one.
  if (gViewer.screenRows != screenRows) return;
  screenPutRect(1, 1, kScreenCols, screenRows, gScratch.screenSave);
}
