// The viewer's positioned reads of its own file: the header, the text at any offset
// (the stream entered there directly) and the start-up measurement of the text's end.
#include <unistd.h>

#include <cstring>

#include "console/dos_file.h"
#include "console/seal.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/document.h"

DocumentHeader gDocHeader;
AdditiveStream gTextKey;

namespace {

int openOwnFile(void) {
  int fd = dosOpenRead(gViewer.exePath);
  gViewer.docHandle = fd;
  return fd;
}

void closeOwnFile(int fd) {
  if (fd >= 0) dosClose(fd);
  gViewer.docHandle = -1;
}

// Up to count bytes, fewer at the end of the file; a failed read counts as none.
int32_t readFull(int fd, uint8_t* dst, int32_t count) {
  long n = dosRead(fd, dst, count);
  return n > 0 ? int32_t(n) : 0;
}

int32_t readFullAt(int fd, uint8_t* dst, int32_t count, int64_t offset) {
  if (fd < 0 || count <= 0 || offset < 0 || dosSeek(fd, offset, SEEK_SET) != offset) return 0;
  return readFull(fd, dst, count);
}

int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

int readDocumentHeader(void) {
  uint8_t raw[kDocHeaderSize];
  memset(raw, 0, sizeof raw);
  int fd = openOwnFile();
  // A short file reads as zeros here; the language loader reports the missing block.
  readFullAt(fd, raw, kDocHeaderSize, int64_t(gSealRecord.documentOffset));
  closeOwnFile(fd);
  int result = decodeDocumentHeader(raw, &gDocHeader);

  ViewerState& v = gViewer;
  v.textColor = int16_t(gDocHeader.textColors & 15);
  v.backColor = int16_t(gDocHeader.textColors >> 4);
  v.barTextColor = int16_t(gDocHeader.barColors & 15);
  v.barBackColor = int16_t(gDocHeader.barColors >> 4);
  v.origTextColor = v.textColor;
  v.origBackColor = v.backColor;
  return result;
}

void seekTextKey(int32_t offset) { gTextKey = textStreamAt(&gDocHeader, gViewer.textStart, offset); }

int32_t readTextAt(int32_t offset, int32_t count, uint8_t* destination) {
  // The key is left at offset even when nothing is read: callers go on from it.
  seekTextKey(offset);
  if (count <= 0 || offset < 0) return 0;
  int fd = openOwnFile();
  int32_t n = readFullAt(fd, destination, count, offset);
  closeOwnFile(fd);
  streamDecode(&gTextKey, destination, size_t(n));
  return n;
}

int textReaderOpen(TextReader* r, int32_t offset) {
  r->fd = -1;
  r->key = textStreamAt(&gDocHeader, gViewer.textStart, offset);
  if (offset < 0) return -1;
  int fd = dosOpenRead(gViewer.exePath);
  if (fd < 0) return -1;
  if (dosSeek(fd, offset, SEEK_SET) != offset) {
    dosClose(fd);
    return -1;
  }
  r->fd = fd;
  return 0;
}

int32_t textReaderRead(TextReader* r, uint8_t* destination, int32_t count) {
  if (r->fd < 0 || count <= 0) return 0;
  int32_t n = readFull(r->fd, destination, count);
  streamDecode(&r->key, destination, size_t(n));
  return n;
}

void textReaderClose(TextReader* r) {
  if (r->fd >= 0) dosClose(r->fd);
  r->fd = -1;
}

void fillFirstWindow(void) {
  ViewerState& v = gViewer;
  memset(v.pageWindow, 0, sizeof v.pageWindow);
  memset(v.lineCells, 0, sizeof v.lineCells);
  const int32_t window = 4000;

  int fd = openOwnFile();
  int64_t fileLen = fd >= 0 ? fileLength(fd) : 0;
  if (fileLen < 0) fileLen = 0;
  v.textLength = int32_t(fileLen - v.textStart);

  if (v.textLength < window) {
    seekTextKey(v.textStart);
    int32_t n = readFullAt(fd, v.pageWindow, v.textLength, v.textStart);
    streamDecode(&gTextKey, v.pageWindow, size_t(n));
  } else {
    int32_t at = wrapSub(wrapAdd(v.textStart, v.textLength), window);
    seekTextKey(at);
    int32_t n = readFullAt(fd, v.pageWindow, window, at);
    streamDecode(&gTextKey, v.pageWindow, size_t(n));
  }

  // The last page holds screenRows - 2 lines: find the CR that ends the line above it.
  int32_t n = int32_t(strnlen(reinterpret_cast<const char*>(v.pageWindow), size_t(window)));
  int32_t rows = v.screenRows - 2 > 0 ? v.screenRows - 2 : 1;
  int32_t i = n - 1, crs = 0;
  for (; i >= 0; i--)
    if (v.pageWindow[i] == 13 && ++crs == rows) break;
  int32_t rel = wrapSub(v.textLength, n - i);
  if (rel < 0) rel = -2;
  v.lastPageBreak = wrapAdd(rel, v.textStart);

  seekTextKey(v.textStart);
  int32_t got = readFullAt(fd, v.lineCells, 274, v.textStart);
  streamDecode(&gTextKey, v.lineCells, size_t(got));
  int32_t j = findByte(v.lineCells, 274, 13);
  v.secondLineOffset = j >= 0 ? wrapAdd(v.textStart, j + 2) : v.textStart;
  closeOwnFile(fd);
}
