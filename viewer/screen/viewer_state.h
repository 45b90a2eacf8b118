// The viewer's lasting state: what one key press leaves for the next (positions,
// geometry, colours, the search, the index position, the page window). Offsets are
// absolute byte offsets in the viewer's own executable; where that file is and how it
// is read belongs to the reader's record (viewer/store/doc_reader.h).
//
// Contract: after every drawPage, pageWindow holds the descrambled text that begins at
// topOffset (zero behind what was read). Down, Page Down and the continued search scan
// it instead of reading again; checkPageWindow asserts it where assertions are on. Whatever uses
// pageWindow as a scratch buffer (Page Up, the start-up measurement) draws or re-reads
// before the next key.
//
// The other file-scope records of the viewer: gScratch (below: the buffers one call
// borrows); gDocument (store/doc_reader.h: the file and its header; each read
// positions its own text stream) and gLanguage (store/language.h: the interface texts); and, private to
// their files, the large read blocks of the line scans (store/line_ends.cpp) and of
// the search (commands/search.cpp), the rectangle that fillArea and drawFrameBox build
// (window_primitives.cpp), the screen kept while the window is too small
// (window_size.cpp), the document's glyphs (document_font.cpp), the print job
// (commands/print.cpp) and the debug build's copy of the window (checkPageWindow).
#pragma once
#include <cstdint>

#include "format/doc_format.h"
#include "platform/screen.h"
#include "viewer/store/page_geometry.h"

inline constexpr int kMaxSearchText = 50;

// What the last search left on the screen; the continue key steps past a match only
// while its highlight is still there.
enum SearchHit : int16_t {
  SEARCH_NO_MARK = 0,     // the page was drawn since (every drawPage sets it)
  SEARCH_SHOWN = 1,       // a match is shown highlighted
  SEARCH_NOT_FOUND = -1,  // the last search found nothing
};

struct ViewerState {
  // The text in the file, measured at start and for every row count.
  int32_t textStart;         // offset of the first text byte
  int32_t textLength;        // file length - textStart
  int32_t totalLines;        // lines of the text, from the header
  int32_t lastPageBreak;     // the CR above the last page; textStart - 2 when one page holds all
  int32_t lastPageLines;     // lines the last page shows from its top: a page's, or fewer when they are long
  int32_t secondLineOffset;  // start of line 2, or textStart when the first 274 bytes hold no CR

  // Position.
  int32_t topOffset;    // start of the line in row 2, always a line start
  int32_t topLine;      // number of that line, counted, never looked up
  int32_t savedTop;     // topOffset before the index menu or a search; line counting measures from it.
                        // The one field that lives within a key only: the key's handler, its command
                        // and a new layout made while the command waits all move it.
  int16_t columnShift;  // columns cut from the left of every line, 0 to kMaxColumnShift

  // Screen geometry.
  int16_t screenRows;  // bottom row: 25, or 43/50 in the tall mode
  int16_t tallMode;    // 1 while the viewer's own tall mode is set

  // Colours.
  int16_t textColor, backColor;          // text colours now
  int16_t origTextColor, origBackColor;  // the header's text colours, for the restore key
  int16_t barTextColor, barBackColor;    // title and status bars, prompts; barTextColor also marks shifts

  // The search: its text, kept between searches, and the match it showed.
  char searchText[kMaxSearchText + 1];
  SearchHit searchHit;
  int16_t matchColumn;  // screen column of the highlighted match
  int32_t hitOffset;    // where that match starts in the file, while searchHit is SEARCH_SHOWN

  // Index position, kept between openings of the menu (32-bit: any number of entries).
  int32_t indexSelected;   // the selected entry, from 1
  int32_t indexCursorRow;  // screen row of the highlight
  int32_t indexFirst;      // entries scrolled off above the list

  // Page window: the text at topOffset (see the contract), the document's window of
  // it (documentGeometry); always zero-terminated.
  uint8_t pageWindow[kPageWindowMax + 1];
};

extern ViewerState gViewer;

// Screen cells of a whole 80 x 50 screen.
inline constexpr int kScreenSaveSize = kScreenCols * kScreenMaxRows;
// The read buffer of the index menu (the records in view) and of printing (a step and
// its look-ahead).
inline constexpr int kScanBufferSize = 4096;

// Buffers a call borrows while it runs, and nothing in them outlives the call that
// filled them. The commands own the screen one at a time and the page view, the
// movements and the primitives run within one key, so one set serves them all, fixed
// as the rest of the viewer's memory: nothing is allocated while it runs.
struct ViewerScratch {
  ScreenCell lineCells[kLineCells];        // one laid-out line (drawPage)
  uint8_t lineBytes[kLineLimitMax + 1];    // the read buffer of the line look-back and the start-up
                                           // measurement; zero-terminated
  ScreenCell screenSave[kScreenSaveSize];  // screen cells under a prompt, a menu, the help or a box
  char lineText[kScreenCols + 1];          // one formatted line: bars, page counter, a typed number, a list row
  uint8_t scanBuffer[kScanBufferSize];     // index records in view, a print step
  char indexTitle[kIndexTitleSize + 1];    // one decoded index title
};

extern ViewerScratch gScratch;

// Positions, colours and geometry from the decoded header and the reader's record, as
// the start-up takes them.
void takeDocumentHeader(void);
// The index menu's first list row, below its frame and heading.
constexpr int kIndexFirstListRow = 7;
// The index menu from its first entry, highlighted in the list's first row.
void resetIndexPosition(void);
// The start-up measurement for the current screenRows: textLength, lastPageBreak,
// lastPageLines, secondLineOffset (pageWindow and lineBytes are used to read).
void fillFirstWindow(void);
// What holds after every drawPage, asserted where assertions are on (the sanitizer
// suite): terminated buffers, the geometry and colours in range, the index position a
// row of its list, the top within the text.
#ifdef NDEBUG
inline void checkViewerState(void) {}
#else
void checkViewerState(void);
#endif
