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
// Esc stops a scan that has run longer than patienceMs (-1: never); it then returns
// kSearchStopped.
int32_t findText(int32_t from, int32_t end, const char* text, int32_t patienceMs = -1);
inline constexpr int32_t kSearchStopped = -2;
// How long the keys' scans run before Esc may stop them (the screen then as before).
inline constexpr int32_t kSearchPatienceMs = 500;
void setSearchPatience(int32_t ms);

// N: the last search text backwards, from the match shown (else from the top of the
// page); a hit is shown as a forward one is, "not found" leaves all as it was.
void searchBackward(void);
// The scan behind it: the start of the last occurrence in [start, end) that starts
// before `before` (a zero byte only breaks a match), or -1, or kSearchStopped.
int32_t findTextBack(int32_t before, int32_t start, int32_t end, const char* text, int32_t patienceMs = -1);
// The same for a UTF-8 document: the first offset in [from, end) where the UTF-8 text
// starts, every character compared by its simple case folding (so "ПРИВЕТ" finds
// "привет", "ΣΟΦΊΑ" "σοφία"; "STRASSE" does not find "Straße", which only full
// folding would make "strasse"), or -1. The few signs whose folding is longer or
// shorter in UTF-8 (the Kelvin, Angstrom and Ohm signs, the long s, the capital sharp
// s) match only themselves. No window ends a match. Esc stops it as findText; with
// `before` (>= 0) it gives the last match that starts before it instead (N).
int32_t findTextUtf8(int32_t from, int32_t end, const char* text, int32_t patienceMs = -1, int32_t before = -1);
