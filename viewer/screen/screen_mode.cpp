#include "viewer/screen/screen_mode.h"

#include "console/screen.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/wrap32.h"

namespace {

// What a change of the row count needs, whether the user or the terminal made it.
void applyTextMode(int tall) {
  ViewerState& v = gViewer;
  screenSetColors(7, 0);
  screenClear();
  screenSetTextMode(tall);
  v.tallMode = int16_t(tall);
  screenSetCursorVisible(false);
  resetIndexPosition();
  v.screenRows = int16_t(screenRows());
  fillFirstWindow();
  if (v.topOffset > v.lastPageBreak) {
    v.topOffset = add32(v.lastPageBreak, 2);
    v.topLine = sub32(v.totalLines, v.screenRows - 3);
  }
  // topLine is right for topOffset now: a command ended by the new layout (the index
  // menu) counts nothing from before it.
  v.savedTop = v.topOffset;
  drawBars();
  drawPage();
}

}  // namespace

void switchScreenMode(void) { applyTextMode(gViewer.tallMode == 0 ? 1 : 0); }

void refitScreenMode(void) { applyTextMode(gViewer.tallMode); }
