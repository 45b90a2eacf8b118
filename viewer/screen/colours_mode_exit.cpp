/*
 * Changes the colours in gViewer, rebuilds the screen for a row count, and closes the viewer. Both
 * mode functions go through applyTextMode, which sets the rows, measures the text, corrects the
 * top and draws; the colour functions draw nothing. Leaving writes the banner and note to the full
 * screen first, then to the line console.
 */
#include "viewer/screen/colours_mode_exit.h"

#include <cstdio>
#include <cstring>

#include "console/constants.h"
#include "console/line_console.h"
#include "console/screen.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/document.h"
#include "viewer/store/startup.h"

void nextTextColor(void) {
  ViewerState& v = gViewer;
  if (++v.textColor > 15) v.textColor = 0;
  if (v.textColor == v.backColor && ++v.textColor > 15) v.textColor = 0;
}

void previousTextColor(void) {
  ViewerState& v = gViewer;
  if (--v.textColor < 0) v.textColor = 15;
  if (v.textColor == v.backColor && --v.textColor < 0) v.textColor = 15;
}

void nextBackColor(void) {
  ViewerState& v = gViewer;
  if (++v.backColor > 7) v.backColor = 0;
  // With text 0 and background 7 the step wraps to 0, clashes, and ends on 1.
  if (v.backColor == v.textColor && ++v.backColor > 7) v.backColor = 0;
}

void previousBackColor(void) {
  ViewerState& v = gViewer;
  if (--v.backColor < 0) v.backColor = 7;
  if (v.backColor == v.textColor && --v.backColor < 0) v.backColor = 7;
}

void restoreDocumentColors(void) {
  gViewer.textColor = gViewer.origTextColor;
  gViewer.backColor = gViewer.origBackColor;
}

namespace {

// What a change of the row count needs, whether the user or the terminal made it.
void applyTextMode(int tall) {
  ViewerState& v = gViewer;
  screenSetColors(7, 0);
  screenClear();
  screenSetTextMode(tall);
  v.tallMode = int16_t(tall);
  screenSetCursorVisible(false);
  v.indexSelected = 1;
  v.indexCursorRow = 7;
  v.indexFirst = 0;
  // Read back after the mode is set, because the page size below rests on the rows really in
  // force.
  v.screenRows = int16_t(screenRows());
  fillFirstWindow();
  // On a taller page the last page begins earlier, so the old top can lie beyond it. The top then
  // moves to just after the two-byte line end at lastPageBreak.
  if (v.topOffset > v.lastPageBreak) {
    v.topOffset = int32_t(uint32_t(v.lastPageBreak) + 2u);
    v.topLine = int32_t(uint32_t(v.totalLines) - uint32_t(v.screenRows - 3));
  }
  drawBars();
  drawPage();
}

}  // namespace

void switchScreenMode(void) { applyTextMode(gViewer.tallMode == 0 ? 1 : 0); }

// Passing the current mode leaves tallMode as it is, but the rows are still read again and the
// page refitted.
void refitScreenMode(void) { applyTextMode(gViewer.tallMode); }

void formatExitBanner(char* out, size_t cap) {
  snprintf(out, cap, "Brevio %d.%d (%.2d.%.2d.%.2d) - %s", kViewerVersionMajor, kViewerVersionMinor,
           kViewerReleaseDay, kViewerReleaseMonth, kViewerReleaseYear, kAuthorText);
}

void exitViewer(void) {
  // Holds 80 characters and the terminator; snprintf cuts a longer banner.
  char banner[81];
  formatExitBanner(banner, sizeof banner);
  screenSetColors(7, 0);
  screenSetTextMode(0);
  screenClear();
  // The video memory ends as the plain screen that the banner leaves; the terminal gets
  // the same lines below the user's prompt once its own screen is back.
  screenSetColors(15, 0);
  screenGotoXY(1, 1);
  screenPutText(banner);
  screenGotoXY(1, 2);
  if (gDocHeader.flags & DOC_EXIT_NOTE) {
    screenGotoXY(1, 3);
    screenPutText(gLanguage.exitNoteLabel);
    screenGotoXY(screenWhereX() + 1, 3);
    screenSetColors(14, 0);
    screenPutText(gDocHeader.exitNote);
    screenGotoXY(1, 4);
  }
  screenSetCursorVisible(true);
  screenClose();

  conSetColors(15, 0);
  conWrite(banner);
  conResetColors();
  conWrite("\n");
  if (gDocHeader.flags & DOC_EXIT_NOTE) {
    conWrite("\n");
    conSetColors(15, 0);
    conWrite(gLanguage.exitNoteLabel);
    conResetColors();
    // Leaves one blank column between label and note.
    conGotoXY(conWhereX() + 1, conWhereY());
    conSetColors(14, 0);
    conWrite(gDocHeader.exitNote);
    conResetColors();
    conWrite("\n");
  }
  conShowCursor();
  conFlush();
  if (gDocHeader.flags & DOC_FONT) restoreStandardFont();
}
