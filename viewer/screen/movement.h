// Line, page and sideways movement through the text, and the move to a line start.
#pragma once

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

// topOffset back to the start of its line; matchColumn grows by the distance (search).
void moveTopToLineStart(void);
