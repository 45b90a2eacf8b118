// Line counting between savedTop and topOffset, after the index menu and a search.
#include "viewer/screen/line_count.h"

#include "docformat/byte_scan.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// CRs in [from, from + distance), read in blocks with the stream running on.
int32_t countCrs(int32_t from, int32_t distance) {
  ViewerState& v = gViewer;
  zeroFill(v.countBuffer, sizeof v.countBuffer);
  TextReader r;
  if (textReaderOpen(&r, from) != 0) return 0;
  int32_t crs = 0;
  int32_t left = distance;
  while (left > 0) {
    int32_t want = left < kCountBlock ? left : kCountBlock;
    int32_t got = textReaderRead(&r, v.countBuffer, want);
    if (got <= 0) break;
    if (got > want) got = want;
    crs += countByte(v.countBuffer, got, kCR);
    left -= want;
    if (got < want) break;
  }
  textReaderClose(&r);
  return crs;
}

}  // namespace

void countLinesForward(void) {
  ViewerState& v = gViewer;
  v.topLine = add32(v.topLine, countCrs(v.savedTop, sub32(v.topOffset, v.savedTop)));
}

void countLinesBack(void) {
  ViewerState& v = gViewer;
  v.topLine = sub32(v.topLine, countCrs(v.topOffset, sub32(v.savedTop, v.topOffset)));
}
