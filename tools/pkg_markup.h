// The marked-up source (docs/markup.md) and the character conversions every source
// shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pkg_index.h"

// UTF-8 -> code page 437 for one line of text (a title, a language text). Bytes that
// the viewer reads as line ends or inline codes are refused. 0, or -1 with *column the
// 1-based character position of the offending character or invalid UTF-8 sequence, and
// *what a short description.
int utf8LineToCp437(const char* s, size_t n, std::string* out, int* column, std::string* what);
// The same line for a document in either encoding: a UTF-8 document keeps it as it is
// (valid UTF-8, no control characters).
int utf8LineToText(const char* s, size_t n, bool utf8, std::string* out, int* column, std::string* what);
// One character of a document's text: its code page 437 byte, -1 when the code page
// lacks it, -2 when its byte is one the viewer reads as a line end or an inline code.
int textCharToCp437(uint32_t codePoint);
// Code page 437 -> UTF-8 for messages and the dump.
std::string cp437ToUtf8String(const char* s, size_t n);

// Converts a marked-up UTF-8 source (docs/markup.md) into document text.
// 0, or -1 after one message naming path, line (and column) and problem.
int convertMarkup(const char* path, const uint8_t* src, size_t n, std::vector<uint8_t>* text,
                  std::vector<PkgIndexEntry>* index, bool utf8 = false);
