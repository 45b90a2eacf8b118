// Line counting over a range of the text: keeps topLine right after a command (index
// menu, search) has put topOffset on another line start, and finds the line a page
// jump goes to. One fast scan serves them all.
#pragma once
#include <cstdint>

// CRs in [from, from + distance), read in large blocks with the text stream running on.
// With stopAt > 0 the scan ends at the CR that brings the count to stopAt: its offset
// goes to *stopOffset. Returns the CRs counted (stopAt when it was reached). Bytes the
// file does not hold count as no CR; a distance of 0 or less counts nothing.
int32_t scanLineEnds(int32_t from, int32_t distance, int32_t stopAt, int32_t* stopOffset);

// topLine += the CRs in [savedTop, topOffset); for topOffset > savedTop.
void countLinesForward(void);
// topLine -= the CRs in [topOffset, savedTop); for topOffset < savedTop.
void countLinesBack(void);
