// Where lines end: every search and count of the CR bytes that end the text's lines,
// in a buffer or over a range of the file. The viewer counts lines here and nowhere
// else (movement, line counting, the jump, the search and the start-up measurement).
// Records: none beyond gDocument, read through doc_reader; the caller's buffers.
#pragma once
#include <cstdint>

// Index of the n-th CR (n >= 1) in data[0..length), or -1 when it holds fewer.
int32_t nthLineEnd(const uint8_t* data, int32_t length, int32_t n);
// Index of the n-th CR (n >= 1) counted back from data[length - 1], or -1 when
// data[0..length) holds fewer.
int32_t nthLineEndBack(const uint8_t* data, int32_t length, int32_t n);
// CRs in data[0..length).
int32_t countLineEnds(const uint8_t* data, int32_t length);

// CRs in [from, from + distance), read in large blocks with the text stream running on.
// With stopAt > 0 the scan ends at the CR that brings the count to stopAt: its offset
// goes to *stopOffset. Returns the CRs counted (stopAt when it was reached). Bytes the
// file does not hold count as no CR; a distance of 0 or less counts nothing.
int32_t scanLineEnds(int32_t from, int32_t distance, int32_t stopAt, int32_t* stopOffset);
// Offset of the n-th CR (n >= 1) before `end`, counting back over [start, end) only
// (start: the text's first byte), in large blocks; start - 2 when it holds fewer.
int32_t scanLineEndsBack(int32_t start, int32_t end, int32_t n);
