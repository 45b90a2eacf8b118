#include "viewer/screen/viewer_state.h"

#include "viewer/screen/colours.h"
#include "viewer/store/doc_reader.h"

ViewerState gViewer;

void takeDocumentHeader(void) {
  ViewerState& v = gViewer;
  const DocumentHeader& h = gDocument.header;
  v.textStart = gDocument.textStart;
  v.totalLines = h.totalLines;
  v.origTextColor = int16_t(h.textColors & 0x0F);
  v.origBackColor = int16_t(h.textColors >> 4);
  restoreDocumentColors();
  v.barTextColor = int16_t(h.barColors & 0x0F);
  v.barBackColor = int16_t(h.barColors >> 4);
}

void resetIndexPosition(void) {
  gViewer.indexSelected = 1;
  gViewer.indexCursorRow = kIndexFirstListRow;
  gViewer.indexFirst = 0;
}

void fillFirstWindow(void) {
  ViewerState& v = gViewer;
  TextEnd end;
  measureTextEnd(v.screenRows - 2, v.pageWindow, v.lineCells, &end);
  v.textLength = end.textLength;
  v.lastPageBreak = end.lastPageBreak;
  v.secondLineOffset = end.secondLineOffset;
}
