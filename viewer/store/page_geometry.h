// The page geometry of the viewer's text model, named once for the reader, the screen
// and the commands. Lines end with CR LF and only the CR is counted.
#pragma once
#include <cstdint>

#include "format/doc_format.h"  // kCR, the line limits

// Text read for one page of a code page 437 document: the window pageWindow holds
// (followed by a zero byte).
inline constexpr int kPageWindow = 4000;
// Bytes looked back for a line start in a code page 437 document.
inline constexpr int kLineLimit = 274;
// Cells of one laid-out line; the shift brings cells up to the 136th into view.
inline constexpr int kLineCells = kLineCellLimit;
inline constexpr int kMaxColumnShift = 56;
// Blocks of the line counting between two offsets.
inline constexpr int kCountBlock = 4000;

// A UTF-8 document's lines take up to kUtf8LineBytes: its window holds the tallest
// mode's page (48 lines) of them, and the look-back one of them.
inline constexpr int kPageWindowUtf8 = 48 * kUtf8LineBytes + 4;
inline constexpr int kLineLimitUtf8 = kUtf8LineBytes + 4;
// The buffers hold either encoding's.
inline constexpr int kPageWindowMax = kPageWindowUtf8;
inline constexpr int kLineLimitMax = kLineLimitUtf8;

// The window and look-back of one document, with the steps derived from them.
struct PageGeometry {
  int32_t window;      // bytes read for a page
  int32_t lineLimit;   // bytes looked back for a line start
  int32_t lineUpBack;  // Up steps back this far: the look-back and the CR LF and last character before the top
  int32_t pageUpBack;  // Page Up steps back one window and the CR LF before the top
};
inline constexpr PageGeometry kCp437Geometry = {kPageWindow, kLineLimit, kLineLimit + 3, kPageWindow + 3};
inline constexpr PageGeometry kUtf8Geometry = {kPageWindowUtf8, kLineLimitUtf8, kLineLimitUtf8 + 3,
                                               kPageWindowUtf8 + 3};
inline const PageGeometry& pageGeometry(bool utf8) { return utf8 ? kUtf8Geometry : kCp437Geometry; }
// The code page 437 names the rest of the viewer had.
inline constexpr int kPageUpBack = kCp437Geometry.pageUpBack;
inline constexpr int kLineUpBack = kCp437Geometry.lineUpBack;
