// S and C: search the text for a typed string, and continue the last search.
#pragma once

// newSearch true for S (asks for the text), false for C. Sets searchHit (1 a match is
// shown, -1 nothing found) and repaints the screen itself; the key loop does the
// savedTop and continue bookkeeping around it and does not redraw.
void runSearch(bool newSearch);
