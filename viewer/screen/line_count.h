// Line counting between savedTop and topOffset: keeps topLine right after a command
// (index menu, search) has put topOffset on another line start.
#pragma once

// topLine += the CRs in [savedTop, topOffset); for topOffset > savedTop.
void countLinesForward(void);
// topLine -= the CRs in [topOffset, savedTop); for topOffset < savedTop.
void countLinesBack(void);
