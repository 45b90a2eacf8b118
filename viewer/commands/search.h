// S and C: search the text for a typed string, and continue the last search.
#pragma once
#include <cstdint>

// newSearch true for S (asks for the text), false for C. Sets searchHit (1 a match is
// shown, -1 nothing found) and repaints the screen itself; the key loop does the
// savedTop and continue bookkeeping around it and does not redraw.
void runSearch(bool newSearch);

// The scan itself, on [from, end) of the text, for a lower-case text of 1 to 50
// bytes (capitals A-Z in the document match their lower-case letters). The text is
// taken in 4000-byte windows from `from`; each window reaches len - 1 bytes into the
// next one, so that an occurrence across a window boundary is found, and a zero byte
// ends the searched part of its window. Returns the offset of the first occurrence of
// the first window that holds one, or -1.
int32_t findText(int32_t from, int32_t end, const char* text);
// The same result the plain way, window by window (the reference for the fast scan).
int32_t findTextReference(int32_t from, int32_t end, const char* text);
