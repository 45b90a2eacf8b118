// topLine kept right after the index menu or a search put topOffset on another line start.
#include "viewer/screen/line_count.h"

#include "viewer/screen/viewer_state.h"
#include "viewer/store/wrap32.h"

void countLinesForward(void) {
  ViewerState& v = gViewer;
  v.topLine = add32(v.topLine, scanLineEnds(v.savedTop, sub32(v.topOffset, v.savedTop), 0, nullptr));
}

void countLinesBack(void) {
  ViewerState& v = gViewer;
  v.topLine = sub32(v.topLine, scanLineEnds(v.topOffset, sub32(v.savedTop, v.topOffset), 0, nullptr));
}
