// What the screen and the search need to know of a Unicode character: how many cells it
// takes and its simple case folding, from tables generated at build time from the
// Unicode data files (cmake/unicode_tables.py), so that nothing is linked for them.
#pragma once
#include <cstddef>
#include <cstdint>

// Cells a character takes on the screen: 2 for East Asian Wide and Fullwidth, 0 for a
// combining mark (it joins the character before it), a format character (zero-width
// spaces and joiners, bidi controls) and the Hangul vowels and finals, else 1.
int unicodeCellWidth(uint32_t codePoint);
// True for the characters of width 0 that draw on the cell before them (the marks);
// the other zero-width ones are not drawn at all.
bool unicodeIsMark(uint32_t codePoint);
// Simple case folding (CaseFolding.txt, statuses C and S): one character for one, so a
// folded text keeps its length in characters. Characters without folding are returned.
uint32_t unicodeFold(uint32_t codePoint);
// The characters whose folding is `folded` (itself included when it folds to itself),
// at most cap of them; their number.
int unicodeFoldVariants(uint32_t folded, uint32_t* out, int cap);
// UTF-8 of one scalar value (an invalid one as U+FFFD); its length, 1 to 4.
int encodeUtf8(uint32_t codePoint, char out[4]);
// Cells of a UTF-8 text up to its end or n bytes; an invalid byte counts as one cell.
int utf8Cells(const char* s, size_t n);
