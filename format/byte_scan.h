// Fast scans over descrambled text: line ends for movement, counting and vrn-pkg.
#pragma once
#include <cstddef>
#include <cstdint>

// Index of the first `byte` in data[0..n), or -1; and the count of `byte` there.
int32_t findByte(const uint8_t* data, int32_t n, uint8_t byte);
int32_t countByte(const uint8_t* data, int32_t n, uint8_t byte);
// The same count over any length (vrn-pkg's line count), and its portable form.
int64_t countByteLong(const uint8_t* data, size_t n, uint8_t byte);
int64_t countBytePortable(const uint8_t* data, size_t n, uint8_t byte);

// The search's filter. A pattern byte matches a data byte that equals it, and a
// lower-case letter a-z also matches its capital (A-Z only). Returns the first index i
// in [0, n) at which data[i] is zero or the pattern bytes `first` and `last` match
// data[i] and data[i + gap]; -1 if there is none. data must be readable up to n + gap.
int32_t findPairOrZero(const uint8_t* data, int32_t n, uint8_t first, uint8_t last, int32_t gap);
int32_t findPairOrZeroPortable(const uint8_t* data, int32_t n, uint8_t first, uint8_t last, int32_t gap);
// The UTF-8 search's filter: the first index i in [0, n) with (data[i] | firstMask) ==
// first and (data[i + gap] | lastMask) == last (the masks cover the bits in which a
// byte's case variants differ), or -1. data must be readable up to n + gap.
int32_t findMaskedPair(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask, uint8_t last, uint8_t lastMask,
                       int32_t gap);
int32_t findMaskedPairPortable(const uint8_t* data, int32_t n, uint8_t first, uint8_t firstMask, uint8_t last,
                               uint8_t lastMask, int32_t gap);
// Whether the pattern p[0..len) matches data[0..len) under the same folding.
bool matchesFolded(const uint8_t* data, const uint8_t* p, int32_t len);

// The search's linear matcher (shift-or over the folded bytes): its time is the text's
// length whatever the pattern, for the patterns the filter above would verify at
// nearly every position. Patterns of 1 to 64 bytes, none of them zero; folding as above.
inline constexpr int32_t kFoldedPatternMax = 64;
struct FoldedPattern {
  uint64_t mask[256];  // bit i clear where the byte matches pattern byte i
  int32_t len;
};
void foldedPatternInit(FoldedPattern* f, const uint8_t* p, int32_t len);
// The first i in [0, n - len] at which the pattern matches data[i..i + len), or -1;
// and the same one byte at a time.
int32_t findFolded(const uint8_t* data, int32_t n, const FoldedPattern* f);
int32_t findFoldedPortable(const uint8_t* data, int32_t n, const FoldedPattern* f);
// Backwards, with the pattern given reversed: the last i in [0, n - len] at which the
// pattern matches, or -1.
int32_t findFoldedBack(const uint8_t* data, int32_t n, const FoldedPattern* reversed);
