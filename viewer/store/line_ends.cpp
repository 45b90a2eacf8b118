#include "viewer/store/line_ends.h"

#include <cstring>

#include "format/byte_scan.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// Large reads keep the system call and decoding overhead per byte small; this size
// stays in the core's own cache while it is decoded and counted.
constexpr int32_t kScanBlock = 64 * kCountBlock;
uint8_t gScanBlock[kScanBlock];
// Backwards the scan serves long lines only (a line start beyond the look-back), which
// usually lie a few hundred bytes back: smaller reads.
constexpr int32_t kBackBlock = 16 * kPageWindow;
static_assert(kBackBlock <= kScanBlock);

}  // namespace

int32_t nthLineEnd(const uint8_t* data, int32_t length, int32_t n) {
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

int32_t nthLineEndBack(const uint8_t* data, int32_t length, int32_t n) {
  for (int32_t i = length - 1; i >= 0; i--)
    if (data[i] == kCR && --n == 0) return i;
  return -1;
}

int32_t countLineEnds(const uint8_t* data, int32_t length) { return countByte(data, length, kCR); }

int32_t scanLineEnds(int32_t from, int32_t distance, int32_t stopAt, int32_t* stopOffset) {
  if (distance <= 0) return 0;
  TextReader r;
  if (textReaderOpen(&r, from) != 0) return 0;
  int32_t crs = 0;
  int32_t done = 0;
  while (done < distance) {
    int32_t want = distance - done < kScanBlock ? distance - done : kScanBlock;
    int32_t got = textReaderRead(&r, gScanBlock, want);
    if (got <= 0) break;
    if (got > want) got = want;
    int32_t n = countByte(gScanBlock, got, kCR);
    if (stopAt > 0 && n >= stopAt - crs) {
      int32_t i = nthLineEnd(gScanBlock, got, stopAt - crs);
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

int32_t scanLineEndsBack(int32_t start, int32_t end, int32_t n) {
  int64_t at = end;
  // Before the file's start there is nothing to read: a damaged header's text start
  // must not cost a scan of the gap.
  int64_t low = start > 0 ? start : 0;
  while (at > low) {
    int32_t len = at - low < kBackBlock ? int32_t(at - low) : kBackBlock;
    int32_t from = int32_t(at - len);
    memset(gScanBlock, 0, size_t(len));
    readTextAt(from, len, gScanBlock);
    for (int32_t i = len - 1; i >= 0; i--)
      if (gScanBlock[i] == kCR && --n == 0) return add32(from, i);
    at = from;
  }
  return sub32(start, 2);
}
