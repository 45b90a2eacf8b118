// Line counting between two offsets: keeps topLine right after a command (index menu,
// search) has put topOffset on another line start. The scans themselves are the
// store's (line_ends.h).
// Records: reads gViewer.savedTop and topOffset; writes gViewer.topLine.
#pragma once
#include <cstdint>

#include "viewer/store/line_ends.h"

// topLine += the CRs in [savedTop, topOffset); for topOffset > savedTop.
void countLinesForward(void);
// topLine -= the CRs in [topOffset, savedTop); for topOffset < savedTop.
void countLinesBack(void);
