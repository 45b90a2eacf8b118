// S and C: search the text for a typed string, and continue the last search.
// Records: reads gViewer and gLanguage; writes gViewer.searchText, topOffset, topLine,
// columnShift, matchColumn, searchHit, savedTop, pageWindow; borrows gScratch.screenSave.
#pragma once
#include <cstdint>

// newSearch true for S (asks for the text), false for C. Sets searchHit (SEARCH_SHOWN,
// SEARCH_NOT_FOUND) and repaints the screen itself; the key loop sets savedTop before
// it and does not redraw.
void runSearch(bool newSearch);
// C: the search once more, from the line below a match still shown in row 3 (else
// from the top), with savedTop set; when nothing further is found the top goes back
// to where it was, so that the next C starts from the same place.
void continueSearch(void);

// The scan itself, on [from, end) of the text, for a lower-case text of 1 to 50
// bytes (capitals A-Z in the document match their lower-case letters). The text is
// taken in 4000-byte windows from `from`; each window reaches len - 1 bytes into the
// next one, so that an occurrence across a window boundary is found, and a zero byte
// ends the searched part of its window. Returns the offset of the first occurrence of
// the first window that holds one, or -1.
int32_t findText(int32_t from, int32_t end, const char* text);
