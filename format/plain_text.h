// The stored text as a person reads it: the viewer's inline codes removed, code page
// 437 as UTF-8, CR LF as LF. One form for vrn-pkg dump --text --utf8 and the viewer's
// output where it has no terminal. Fed in pieces; a code cut between two pieces is
// carried over.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/text_marks.h"

struct PlainTextState {
  TextMarkFeed marks;  // a mark the last piece cut
  bool afterCr;        // the next byte is taken for the LF
  bool utf8;           // the text is UTF-8 already (DOC_UTF8)
};

// The room plainTextFeed needs in `out` for n bytes fed (a byte held back from the
// piece before comes out with one of them), and plainTextEnd needs.
constexpr size_t plainTextRoom(size_t n) { return 4 * n + 4; }

void plainTextBegin(PlainTextState* s, bool utf8 = false);
// Writes the plain form of p[0..n) to out; returns the bytes written.
size_t plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, char* out);
// What a code cut at the end of the text leaves; returns the bytes written.
size_t plainTextEnd(PlainTextState* s, char* out);
