// Line, page and sideways movement through the text, and the look-back for a line start.
// Records: reads gViewer; writes topOffset, topLine, columnShift; borrows
// gScratch.lineCells and the page window as the loop left it.
#pragma once
#include <cstdint>

// Each returns 1 when the loop redraws afterwards, 0 when nothing moved.
int moveLineDown(void);
int moveLineUp(void);
int moveHome(void);
int moveEnd(void);
int movePageDown(void);
int movePageUp(void);
int shiftRight(void);
int shiftLeft(void);
int shiftFullRight(void);
int shiftFullLeft(void);

// The look-back for a line start (Up, and the search placing a match), reading only
// textStart of the state and writing none of it: lastLineEndBefore is the offset of the
// last CR among the look-back's bytes before `offset` (read into lineBytes), or
// offset - lineLimit - 1 when they hold none.
int32_t lastLineEndBefore(int32_t offset);
// Start of the line that holds the byte before `offset` as that look-back finds it:
// 2 past the CR, textStart when the CR lies at or before textStart, and
// offset - lineLimit + 1 for a line longer than the look-back.
int32_t lineStartBefore(int32_t offset);
