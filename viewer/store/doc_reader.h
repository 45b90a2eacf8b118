// The viewer's positioned reads of the document block in its own executable. They work
// on the reader's own record below (gDocument: read, and written by readDocumentHeader
// and locateText), never on the viewer's state.
#pragma once
#include <cstdint>

#include "format/doc_format.h"
#include "viewer/store/page_geometry.h"

struct DocumentSource {
  char path[4096];          // the viewer's own executable, opened for every read
  uint32_t documentOffset;  // where the document block starts in that file
  int32_t textStart;        // offset of the first text byte; the text stream starts there
  int handle;               // open only while one read runs, else -1
  DocumentHeader header;    // as readDocumentHeader decoded it
};
extern DocumentSource gDocument;
// The document's text is UTF-8 (DOC_UTF8), and the window and look-back that go with
// its encoding.
inline bool documentIsUtf8(void) { return (gDocument.header.flags & DOC_UTF8) != 0; }
inline const PageGeometry& documentGeometry(void) { return pageGeometry(documentIsUtf8()); }

// 0 valid, -1 wrong magic with a matching sum, 1 sum mismatch. Decodes regardless.
int readDocumentHeader(void);
// textStart from the decoded header (the font section counts when DOC_FONT is set).
void locateText(void);
// The text stream at absolute file offset `offset`; every read positions its own.
AdditiveStream seekTextKey(int32_t offset);
// Reads up to count bytes at offset, descrambled; returns the bytes read (>= 0).
int32_t readTextAt(int32_t offset, int32_t count, uint8_t* destination);

// Where the text ends, for a page of `textRows` lines.
struct TextEnd {
  int32_t textLength;        // file length - textStart
  int32_t lastPageBreak;     // the CR above the last page, textStart - 2 if none
  int32_t secondLineOffset;  // start of line 2, or textStart
  int32_t lastPageLines;     // lines from the last page's top to the end (textRows when full)
};
// Leaves `window` (the document's window and a byte, zero-filled first) holding the last text
// bytes and `line` (its look-back) the first ones, as the start-up measurement reads them.
void measureTextEnd(int32_t textRows, uint8_t* window, uint8_t* line, TextEnd* end);

// Multi-block range read: open once, position once, let the stream run on.
struct TextReader {
  int fd;
  AdditiveStream key;
};
int textReaderOpen(TextReader* r, int32_t offset);  // 0 or -1
int32_t textReaderRead(TextReader* r, uint8_t* destination, int32_t count);
void textReaderClose(TextReader* r);

// The document's font section (kFontSize bytes), read and descrambled; bytes the file
// does not hold read as zero.
void readDocumentFont(uint8_t* font);
