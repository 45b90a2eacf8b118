#include "viewer/screen/viewer_state.h"

#include <cassert>
#include <initializer_list>

#include "platform/screen.h"
#include "viewer/screen/colours.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/wrap32.h"

// Static storage starts zeroed, which also sets the string terminators asserted below.
ViewerState gViewer;
ViewerScratch gScratch;

void takeDocumentHeader(void) {
  ViewerState& v = gViewer;
  const DocumentHeader& h = gDocument.header;
  v.textStart = gDocument.textStart;
  v.totalLines = h.totalLines;
  v.origTextColor = int16_t(h.textColors & 0x0F);
  v.origBackColor = int16_t(h.textColors >> 4);
  v.barTextColor = int16_t(h.barColors & 0x0F);
  v.barBackColor = int16_t(h.barColors >> 4);
  // Without colour the text takes the terminal's own colours and the bars (with the
  // fields and highlights drawn in theirs) reverse video.
  if (screenWithoutColor()) {
    v.origTextColor = 7;
    v.origBackColor = 0;
    v.barTextColor = 0;
    v.barBackColor = 7;
  }
  restoreDocumentColors();
  // The title, the interface texts and the index titles are in the text's encoding.
  screenSetTextUtf8(documentIsUtf8());
}

// The three fields change together, or the row relation asserted in checkViewerState breaks.
void resetIndexPosition(void) {
  gViewer.indexSelected = 1;
  gViewer.indexCursorRow = kIndexFirstListRow;
  gViewer.indexFirst = 0;
}

void fillFirstWindow(void) {
  ViewerState& v = gViewer;
  TextEnd end;
  measureTextEnd(v.screenRows - 2, v.pageWindow, gScratch.lineBytes, &end);
  v.textLength = end.textLength;
  v.lastPageBreak = end.lastPageBreak;
  v.lastPageLines = end.lastPageLines;
  v.secondLineOffset = end.secondLineOffset;
}

#ifndef NDEBUG
void checkViewerState(void) {
  const ViewerState& v = gViewer;
  const ViewerScratch& s = gScratch;
  assert(v.pageWindow[documentGeometry().window] == 0 && s.lineBytes[kLineLimitMax] == 0 &&
         "buffers read as strings stay terminated");
  assert(v.searchText[sizeof v.searchText - 1] == 0 && s.indexTitle[sizeof s.indexTitle - 1] == 0);
  assert(v.screenRows >= kScreenMinRows && v.screenRows <= kScreenMaxRows);
  assert((v.tallMode == 0 || v.tallMode == 1) && v.columnShift >= 0);
  for (int c : {v.textColor, v.backColor, v.origTextColor, v.origBackColor, v.barTextColor, v.barBackColor})
    assert(c >= 0 && c <= 15 && "console colours");
  assert(v.indexSelected >= 1 && v.indexFirst >= 0 &&
         v.indexCursorRow == kIndexFirstListRow + (v.indexSelected - 1 - v.indexFirst) &&
         "the selected index entry is the one in the highlighted row");
  // Only for a text that lies in the file: a damaged header may place it anywhere.
  if (v.textStart >= 0 && v.textLength >= 0) {
    int32_t lastTop = add32(v.lastPageBreak, 2) > v.textStart ? add32(v.lastPageBreak, 2) : v.textStart;
    assert(v.topOffset >= v.textStart && v.topOffset <= lastTop &&
           "the top lies between the text start and the last page");
  }
}
#endif
