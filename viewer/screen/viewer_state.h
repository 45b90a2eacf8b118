// The viewer's one global record: positions, geometry, colours and fixed buffers.
// Offsets are absolute byte offsets in the viewer's own executable; where that file is
// and how it is read belongs to the reader's record (viewer/store/doc_reader.h).
//
// Contract: after every drawPage, pageWindow holds the descrambled text that begins at
// topOffset (zero behind what was read). Down, Page Down and the continued search scan
// it instead of reading again; checkPageWindow asserts it where assertions are on. Whatever uses
// pageWindow as a scratch buffer (Page Up, the start-up measurement) draws or re-reads
// before the next key.
#pragma once
#include <cstdint>

#include "viewer/store/page_geometry.h"

struct ViewerState {
  int32_t textStart;                     // offset of the first text byte
  int32_t textLength;                    // file length - textStart
  int32_t totalLines;                    // lines of the text, from the header
  int32_t lastPageBreak;                 // the CR above the last page; textStart - 2 when one page holds all
  int32_t secondLineOffset;              // start of line 2, or textStart when the first 274 bytes hold no CR
  int32_t topOffset;                     // start of the line in row 2, always a line start
  int32_t topLine;                       // number of that line, counted, never looked up
  int32_t savedTop;                      // topOffset before the index menu or a search; line counting measures from it
  int32_t continueTop;                   // topOffset before the continue-search key moved it
  int16_t continueMoved;                 // 1 when the continue-search key moved the top two lines down
  int16_t searchHit;                     // 0 after every drawing, 1 after a shown match, -1 after nothing found
  uint16_t lastKey;                      // last key read: scan code x 256 + character code
  int16_t screenRows;                    // bottom row: 25, or 43/50 in the tall mode
  int16_t tallMode;                      // 1 while the viewer's own tall mode is set
  int16_t columnShift;                   // columns cut from the left of every line, 0 to kMaxColumnShift
  int16_t textColor, backColor;          // text colours now
  int16_t origTextColor, origBackColor;  // the header's text colours, for the restore key
  int16_t barTextColor, barBackColor;    // title and status bars, prompts; barTextColor also marks shifts
  char searchText[51];                   // the current search text, kept between searches
  int16_t matchColumn;                   // screen column of the highlighted match
  int32_t indexSelected, indexCursorRow,
      indexFirst;       // index menu: entry, highlight row, entries above (32-bit: any number of entries)
  char indexTitle[51];  // one decoded index title
  int16_t printerPort;  // parallel port of the current print job, 0 to 2
  int32_t fontSize;     // bytes of the document's font section (0 or 4096)

  uint8_t pageWindow[kPageWindow + 1];  // the text at topOffset (see the contract); always zero-terminated
  uint8_t lineCells[kLineLimit + 1];    // one laid-out line, or a 274-byte read buffer; zero-terminated
  uint8_t screenSave[8000];             // screen cells saved under a prompt or a menu (80 x 50)
  char lineText[80 + 1];                // one formatted line: status texts, a typed page number
  uint8_t countBuffer[4096];            // read buffer of the line counting
  uint8_t scanBuffer[4096];             // read buffer of the jump, the search and printing
};

extern ViewerState gViewer;

// Positions, colours and geometry from the decoded header and the reader's record, as
// the start-up takes them.
void takeDocumentHeader(void);
// The index menu's first list row, below its frame and heading.
constexpr int kIndexFirstListRow = 7;
// The index menu from its first entry, highlighted in the list's first row.
void resetIndexPosition(void);
// The start-up measurement for the current screenRows: textLength, lastPageBreak,
// secondLineOffset (pageWindow and lineCells are used to read).
void fillFirstWindow(void);
// What holds after every drawPage, asserted where assertions are on (the sanitizer
// suite): terminated buffers, the geometry and colours in range, the index position a
// row of its list, the top within the text.
#ifdef NDEBUG
inline void checkViewerState(void) {}
#else
void checkViewerState(void);
#endif
