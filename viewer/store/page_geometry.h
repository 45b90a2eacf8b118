// The page geometry of the viewer's text model, named once for the reader, the screen
// and the commands. Lines end with CR LF and only the CR is counted.
#pragma once
#include <cstdint>

#include "format/doc_format.h"  // kCR

// Text read for one page: the window pageWindow holds (followed by a zero byte).
inline constexpr int kPageWindow = 4000;
// Page Up steps back one window and the CR LF before the top, then looks for line starts.
inline constexpr int kPageUpBack = kPageWindow + 3;
// Bytes looked back for a line start (and the size of lineCells, 2 bytes a cell).
inline constexpr int kLineLimit = 274;
// Up steps back this far: the line limit and the CR LF and last character before the top.
inline constexpr int kLineUpBack = 277;
// Cells of one laid-out line; the shift brings cells up to the 136th into view.
inline constexpr int kLineCells = kLineLimit / 2;
inline constexpr int kMaxColumnShift = 56;
// Blocks of the line counting between two offsets.
inline constexpr int kCountBlock = 4000;
