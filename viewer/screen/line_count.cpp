// Line counting between two offsets, after the index menu and a search, and the scan
// for a page's first line.
#include "viewer/screen/line_count.h"

#include "docformat/byte_scan.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// Large reads keep the system call and decoding overhead per byte small; this size
// stays in the core's own cache while it is decoded and counted.
constexpr int32_t kScanBlock = 64 * kCountBlock;
uint8_t scanBlock[kScanBlock];

// Index of the n-th CR (n >= 1) in data[0..length), which holds at least n of them.
int32_t nthCr(const uint8_t* data, int32_t length, int32_t n) {
  int32_t at = 0;
  // Whole count blocks first, so only the last one is walked CR by CR.
  while (length - at > kCountBlock) {
    int32_t c = countByte(data + at, kCountBlock, kCR);
    if (c >= n) break;
    n -= c;
    at += kCountBlock;
  }
  for (;;) {
    int32_t i = findByte(data + at, length - at, kCR);
    if (i < 0) return -1;
    at += i;
    if (--n == 0) return at;
    at++;
  }
}

}  // namespace

int32_t scanLineEnds(int32_t from, int32_t distance, int32_t stopAt, int32_t* stopOffset) {
  if (distance <= 0) return 0;
  TextReader r;
  if (textReaderOpen(&r, from) != 0) return 0;
  int32_t crs = 0;
  int32_t done = 0;
  while (done < distance) {
    int32_t want = distance - done < kScanBlock ? distance - done : kScanBlock;
    int32_t got = textReaderRead(&r, scanBlock, want);
    if (got <= 0) break;
    if (got > want) got = want;
    int32_t n = countByte(scanBlock, got, kCR);
    if (stopAt > 0 && n >= stopAt - crs) {
      int32_t i = nthCr(scanBlock, got, stopAt - crs);
      if (stopOffset) *stopOffset = add32(from, done + i);
      crs = stopAt;
      break;
    }
    crs += n;
    done += got;
    if (got < want) break;
  }
  textReaderClose(&r);
  return crs;
}

void countLinesForward(void) {
  ViewerState& v = gViewer;
  v.topLine = add32(v.topLine, scanLineEnds(v.savedTop, sub32(v.topOffset, v.savedTop), 0, nullptr));
}

void countLinesBack(void) {
  ViewerState& v = gViewer;
  v.topLine = sub32(v.topLine, scanLineEnds(v.topOffset, sub32(v.savedTop, v.topOffset), 0, nullptr));
}
