/*
 * Steps the text and background colours held in gViewer through their ranges and skips whichever
 * value the other colour has. Nothing is drawn here, so the caller must redraw.
 */
#include "viewer/screen/colours.h"

#include "viewer/screen/viewer_state.h"

void nextTextColor(void) {
  ViewerState& v = gViewer;
  if (++v.textColor > 15) v.textColor = 0;
  // On background 7, text 6 steps to 7, clashes and goes on to 8.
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
