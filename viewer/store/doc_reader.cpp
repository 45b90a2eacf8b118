// The viewer's positioned reads of its own file: the header, the text at any offset
// (the stream entered there directly) and the start-up measurement of the text's end.
#include "viewer/store/doc_reader.h"

#include <unistd.h>

#include <cstring>

#include "platform/dos_file.h"
#include "viewer/store/line_ends.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

DocumentSource gDocument = {{0}, 0, 0, -1, {}};

namespace {

int openOwnFile(void) {
  int fd = dosOpenRead(gDocument.path);
  gDocument.handle = fd;
  return fd;
}

void closeOwnFile(int fd) {
  if (fd >= 0) dosClose(fd);
  gDocument.handle = -1;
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

}  // namespace

int readDocumentHeader(void) {
  uint8_t raw[kDocHeaderSize];
  memset(raw, 0, sizeof raw);
  int fd = openOwnFile();
  // A short file reads as zeros here; the language loader reports the missing block.
  readFullAt(fd, raw, kDocHeaderSize, int64_t(gDocument.documentOffset));
  closeOwnFile(fd);
  return decodeDocumentHeader(raw, &gDocument.header);
}

void locateText(void) { gDocument.textStart = documentLayout(&gDocument.header, gDocument.documentOffset).textStart; }

AdditiveStream seekTextKey(int32_t offset) { return textStreamAt(&gDocument.header, gDocument.textStart, offset); }

int32_t readTextAt(int32_t offset, int32_t count, uint8_t* destination) {
  if (count <= 0 || offset < 0) return 0;
  AdditiveStream key = seekTextKey(offset);
  int fd = openOwnFile();
  int32_t n = readFullAt(fd, destination, count, offset);
  closeOwnFile(fd);
  streamDecode(&key, destination, size_t(n));
  return n;
}

int textReaderOpen(TextReader* r, int32_t offset) {
  r->fd = -1;
  r->key = seekTextKey(offset);
  if (offset < 0) return -1;
  int fd = dosOpenRead(gDocument.path);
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

void measureTextEnd(int32_t textRows, uint8_t* window, uint8_t* line, TextEnd* end) {
  const int32_t textStart = gDocument.textStart;
  const PageGeometry& g = documentGeometry();
  // The byte behind each is zero too: both are read as strings.
  memset(window, 0, size_t(g.window) + 1);
  memset(line, 0, size_t(g.lineLimit) + 1);

  int fd = openOwnFile();
  int64_t fileLen = fd >= 0 ? fileLength(fd) : 0;
  if (fileLen < 0) fileLen = 0;
  end->textLength = int32_t(fileLen - textStart);

  {
    // The whole text when it is shorter than a window, else its last window.
    int32_t at = end->textLength < g.window ? textStart : sub32(add32(textStart, end->textLength), g.window);
    int32_t want = end->textLength < g.window ? end->textLength : g.window;
    AdditiveStream key = seekTextKey(at);
    int32_t n = readFullAt(fd, window, want, at);
    streamDecode(&key, window, size_t(n));
  }

  // The last page holds textRows lines: find the CR that ends the line above it.
  int32_t n = int32_t(strnlen(reinterpret_cast<const char*>(window), size_t(g.window)));
  int32_t rows = textRows > 0 ? textRows : 1;
  int32_t i = nthLineEndBack(window, n, rows);
  int32_t rel = sub32(end->textLength, n - i);
  end->lastPageLines = rows;
  // Fewer lines than a page in the window: the page drawing reads one window from the
  // top, so a top further back would never show the end. The top is the first line
  // start inside the window; only a window without any line end (a line longer than it)
  // has its top further back, at the start of the last line.
  if (i < 0 && n == g.window && end->textLength > g.window) {
    int32_t first = nthLineEnd(window, n, 1);
    if (first >= 0) {
      rel = sub32(end->textLength, n - first);
      end->lastPageLines = countLineEnds(window, n);
    } else {
      int32_t windowStart = add32(textStart, sub32(end->textLength, g.window));
      rel = sub32(scanLineEndsBack(textStart, windowStart, 1), textStart);
      end->lastPageLines = 1;
    }
  }
  if (rel < 0) rel = -2;
  end->lastPageBreak = add32(rel, textStart);

  AdditiveStream key = seekTextKey(textStart);
  int32_t got = readFullAt(fd, line, g.lineLimit, textStart);
  streamDecode(&key, line, size_t(got));
  int32_t j = nthLineEnd(line, g.lineLimit, 1);
  end->secondLineOffset = j >= 0 ? add32(textStart, j + 2) : textStart;
  closeOwnFile(fd);
}

void readDocumentFont(uint8_t* font) {
  memset(font, 0, kFontSize);
  int64_t at = documentLayout(&gDocument.header, gDocument.documentOffset).font;
  int fd = openOwnFile();
  if (fd >= 0 && at >= 0 && dosSeek(fd, at, SEEK_SET) == at) dosRead(fd, font, kFontSize);
  closeOwnFile(fd);
  AdditiveStream key = {kFontStreamStart, kFontStreamIncrement};
  streamDecode(&key, font, kFontSize);
}
