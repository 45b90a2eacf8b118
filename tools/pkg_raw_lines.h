// vrn-pkg doc --raw: the lines of a raw text over the viewer's limits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/text_marks.h"

// A raw text as it streams by: every line wider than the viewer lays out (137 cells)
// or longer than Up moves back across (270 bytes with its CR LF), warned about on
// standard error at the end. Line numbers from 1.
struct RawLineOver {
  int64_t line, cells, bytes;
};
struct RawLineScan {
  std::vector<RawLineOver> over;
  int64_t line, bytes, cells, widest;  // the line being read; bytes since the last CR
  int64_t lineFrom;                    // bytes where the line began
  TextMarkFeed marks;                  // a mark the last piece cut
  bool utf8;                           // the text is UTF-8: cells by character width, the longer byte limit
  uint8_t need;                        // continuation bytes of the UTF-8 character being read
  uint32_t code;                       // its bits so far
  bool afterCr;
};
void rawScanBegin(RawLineScan* s, bool utf8 = false);
void rawScanFeed(RawLineScan* s, const uint8_t* data, size_t n);
// The lines over the limits, one message each, and their count. -1 under strict when
// there are any (the messages then say "error").
int rawScanEnd(RawLineScan* s, const char* source, bool strict);
// The same end without messages: the number of lines over the limits.
size_t rawScanLines(RawLineScan* s);
