// vrn-pkg dump --text --utf8: the stored text as a person reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/text_marks.h"

// The stored text as a person reads it (dump --text --utf8): inline codes removed,
// UTF-8, LF line ends. Fed in pieces; a code cut between two pieces is carried over.
struct PlainTextState {
  TextMarkFeed marks;  // a mark the last piece cut
  bool afterCr;        // the next byte is taken for the LF
};
void plainTextBegin(PlainTextState* s);
void plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, std::string* out);
void plainTextEnd(PlainTextState* s, std::string* out);
