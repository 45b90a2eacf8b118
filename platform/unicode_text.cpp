/*
 * Answers width, mark and case-folding questions about code points from sorted tables, and encodes
 * and measures UTF-8. Widths below U+10000 come from a packed array in one step. Higher widths,
 * marks and folds use binary search, so the included ranges must be ascending and disjoint, and
 * the fold pairs ascending by their first member.
 */
#include "platform/unicode_text.h"

#include "platform/cp437.h"

namespace {

struct UnicodeRange {
  uint32_t first, last;
};
struct UnicodeFold {
  uint32_t from, to;
};

#include "platform/unicode_tables.inc"

template <size_t N>
bool inRanges(const UnicodeRange (&r)[N], uint32_t cp) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < r[mid].first) hi = mid;
    else if (cp > r[mid].last) lo = mid + 1;
    else return true;
  }
  return false;
}

}  // namespace

int unicodeCellWidth(uint32_t cp) {
  // Each entry packs four 2-bit widths: U+0301 reads entry 0xC0, shifted right by 2.
  if (cp < 0x10000) return (kBmpWidths[cp >> 2] >> ((cp & 3) * 2)) & 3;
  if (inRanges(kZeroWidthRanges, cp)) return 0;
  return inRanges(kWideRanges, cp) ? 2 : 1;
}

bool unicodeIsMark(uint32_t cp) {
  if (cp < 0x300 || !inRanges(kZeroWidthRanges, cp)) return false;
  // Format characters and the byte order mark draw nothing.
  return !(cp >= 0x2000 && cp <= 0x206F) && cp != 0xFEFF && !(cp >= 0xFFF0 && cp <= 0xFFFB) && cp != 0x180E &&
         !(cp >= 0xE0000 && cp <= 0xE007F);
}

uint32_t unicodeFold(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  constexpr size_t n = sizeof kCaseFolds / sizeof kCaseFolds[0];
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < kCaseFolds[mid].from) hi = mid;
    else if (cp > kCaseFolds[mid].from) lo = mid + 1;
    else return kCaseFolds[mid].to;
  }
  return cp;
}

// The table is ordered by source, not by result, so this has to scan all of it. Variants beyond
// cap are dropped without notice.
int unicodeFoldVariants(uint32_t folded, uint32_t* out, int cap) {
  int n = 0;
  if (unicodeFold(folded) == folded && n < cap) out[n++] = folded;
  for (const UnicodeFold& f : kCaseFolds)
    if (f.to == folded && n < cap) out[n++] = f.from;
  return n;
}

int encodeUtf8(uint32_t cp, char out[4]) {
  // Surrogates and values past the last code point have no UTF-8 form; the replacement takes the
  // three-byte branch.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

int utf8Cells(const char* s, size_t n) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  int cells = 0;
  for (size_t i = 0; i < n && p[i];) {
    uint32_t cp = 0;
    int len = decodeUtf8(p + i, n - i, &cp);
    if (len <= 0) {
      // Stepping a single byte keeps the loop moving and lets decoding pick up again at the next
      // valid character.
      cells++;
      i++;
      continue;
    }
    cells += unicodeCellWidth(cp);
    i += size_t(len);
  }
  return cells;
}
