#include "viewer/screen/screen_mode.h"

#include "platform/screen.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/wrap32.h"

namespace {

// What a change of the row count needs, whether the user or the terminal made it.
// `rows` 0: the rows of the mode; else the window's rows, where a top on the last
// page stays on the last page, so the end of the text (and a hit there) stays in view.
void applyTextMode(int tall, int rows) {
  ViewerState& v = gViewer;
  const bool onLastPage = rows > 0 && v.topOffset > v.lastPageBreak;
  screenSetColors(7, 0);
  screenClear();
  if (rows > 0) screenSetRows(rows);
  else screenSetTextMode(tall);
  v.tallMode = int16_t(tall);
  screenSetCursorVisible(false);
  resetIndexPosition();
  v.screenRows = int16_t(screenRows());
  fillFirstWindow();
  if (onLastPage || v.topOffset > v.lastPageBreak) moveEnd();
  // topLine is right for topOffset now: a command ended by the new layout (the index
  // menu) counts nothing from before it.
  v.savedTop = v.topOffset;
  drawBars();
  drawPage();
}

}  // namespace

void switchScreenMode(void) { applyTextMode(gViewer.tallMode == 0 ? 1 : 0, 0); }

void fitScreenToWindow(int rows) { applyTextMode(0, rows); }
