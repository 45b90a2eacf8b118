#include "viewer/commands/search.h"

#include <chrono>
#include <cstring>

#include "format/byte_scan.h"
#include "format/text_marks.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/unicode_text.h"
#include "viewer/screen/input_fields.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/page_geometry.h"
#include "viewer/store/wrap32.h"

namespace {

// Large reads: far fewer system calls than one per window, and the block stays in the
// core's cache while it is decoded and filtered.
constexpr int32_t kSearchBlock = 64 * kPageWindow;
// Zero bytes behind the data, so the filter and the comparison may look past its end.
constexpr int32_t kPad = 64;
uint8_t gBlock[kSearchBlock + kPad];

int64_t windowAfter(int64_t from, int64_t at) { return from + ((at - from) / kPageWindow + 1) * kPageWindow; }

uint8_t lowerCase(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

}  // namespace

namespace {

// Failed verifications the filter may cost in a block before its candidates count as
// dense, and one more per this many bytes scanned.
constexpr int32_t kDenseFailures = 16;
constexpr int32_t kBytesPerFailure = 64;

FoldedPattern gPattern;

// How long a scan runs before Esc may stop it; -1 never.
int32_t gPatienceMs = kSearchPatienceMs;

struct Patience {
  int32_t ms;
  std::chrono::steady_clock::time_point start;
};

Patience patienceBegin(int32_t ms) { return {ms, std::chrono::steady_clock::now()}; }

// True once the scan has run for longer than its patience and Esc has been pressed.
bool patienceOver(const Patience* p) {
  if (p->ms < 0) return false;
  if (std::chrono::steady_clock::now() - p->start < std::chrono::milliseconds(p->ms)) return false;
  return keysTakeEsc();
}

// The scan's view of [from, end): gBlock holds `have` bytes from `base` on, the reader
// stands at readAt.
struct BlockScan {
  TextReader r;
  int64_t base;
  int32_t have;
  int64_t readAt;
  int32_t end;
};

// Keeps the bytes from `keep` on at the front of gBlock, fills it up and zero-pads
// it; true when nothing follows (what lies past the data reads as zero).
bool refillBlock(BlockScan* s, int64_t keep) {
  if (keep > s->base + s->have) keep = s->base + s->have;
  int32_t drop = int32_t(keep - s->base);
  memmove(gBlock, gBlock + drop, size_t(s->have - drop));
  s->have -= drop;
  s->base = keep;
  int64_t left = int64_t(s->end) - s->readAt;
  int32_t want = left < kSearchBlock - s->have ? int32_t(left) : kSearchBlock - s->have;
  int32_t got = want > 0 ? textReaderRead(&s->r, gBlock + s->have, want) : 0;
  if (got < 0) got = 0;
  s->have += got;
  s->readAt += got;
  memset(gBlock + s->have, 0, kPad);
  return got < want || s->readAt >= s->end;
}

// The filter's first byte, with the last one: the first, unless they are the same byte
// (a text of that byte would then pass the filter everywhere); then the last one before
// the end that differs from it.
int32_t filterPair(const uint8_t* p, int32_t len) {
  if (p[0] != p[len - 1]) return 0;
  for (int32_t k = len - 2; k > 0; k--)
    if (p[k] != p[len - 1]) return k;
  return 0;
}

// The linear matcher over starts [i, limit) of gBlock (the data reaching len - 1 bytes
// further), a zero ending the searched part of its window: the index of the first
// match, or where the scan goes on (limit or beyond, past a window a zero ended).
int64_t scanLinear(int64_t i, int64_t limit, int64_t base, int64_t from, int32_t len) {
  while (i < limit) {
    int32_t z = findByte(gBlock + i, int32_t(limit - i), 0);
    int64_t stop = z < 0 ? limit + len - 1 : i + z;
    int32_t m = findFolded(gBlock + i, int32_t(stop - i), &gPattern);
    if (m >= 0) return i + m;
    if (z < 0) return limit;
    i = windowAfter(from, base + i + z) - base;
  }
  return i;
}

}  // namespace

int32_t findText(int32_t from, int32_t end, const char* text, int32_t patienceMs) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const int32_t len = int32_t(strnlen(text, kMaxSearchText + 1));
  // Windows before the start of the file (a damaged header) read as nothing.
  if (from < 0) from = int32_t(from + (int64_t(-from) + kPageWindow - 1) / kPageWindow * kPageWindow);
  if (len < 1 || len > kMaxSearchText || int64_t(end) - from < len) return -1;
  TextReader r;
  if (textReaderOpen(&r, from) != 0) return -1;
  foldedPatternInit(&gPattern, p, len);
  const int32_t pair = filterPair(p, len);
  Patience patience = patienceBegin(patienceMs);
  int64_t base = from;    // offset of gBlock[0]
  int32_t have = 0;       // bytes held from base on
  int64_t next = from;    // first position not yet decided
  int64_t readAt = from;  // offset of the next byte the reader gives
  int32_t found = -1;
  for (;;) {
    // Keep the undecided tail (at most len - 1 bytes) at the front, then fill up.
    int64_t keep = next < base + have ? next : base + have;
    int32_t drop = int32_t(keep - base);
    memmove(gBlock, gBlock + drop, size_t(have - drop));
    have -= drop;
    base = keep;
    int64_t left = int64_t(end) - readAt;
    int32_t want = left < kSearchBlock - have ? int32_t(left) : kSearchBlock - have;
    int32_t got = want > 0 ? textReaderRead(&r, gBlock + have, want) : 0;
    if (got < 0) got = 0;
    have += got;
    readAt += got;
    memset(gBlock + have, 0, kPad);
    // Nothing follows: what lies past the data reads as zero.
    bool last = got < want || readAt >= end;
    int32_t limit = last ? have : have - (len - 1);
    int64_t i = next - base;
    const int64_t blockStart = i;
    // The filter and its verification, as long as candidates are rare; where nearly
    // every position is one (a repetitive text), the linear matcher takes the block.
    int32_t failures = 0;
    bool entered = true;  // at a start the filter has not looked at yet
    while (i < limit) {
      if (failures > kDenseFailures + (i - blockStart) / kBytesPerFailure) {
        i = scanLinear(i, limit, base, from, len);
        if (i < limit) found = int32_t(base + i);
        break;
      }
      // The filter looks from the pair's first byte on: a zero before it is seen here.
      int32_t zero = entered ? findByte(gBlock + i, int32_t(pair < limit - i ? pair : limit - i), 0) : -1;
      entered = false;
      if (zero < 0) {
        int32_t c = findPairOrZero(gBlock + i + pair, int32_t(limit - i), p[pair], p[len - 1], len - 1 - pair);
        if (c < 0) {
          i = limit;
          break;
        }
        if (gBlock[i + pair + c] == 0) {
          zero = pair + c;
        } else {
          i += c;
          if (matchesFolded(gBlock + i, p, len)) {
            found = int32_t(base + i);
            break;
          }
          failures++;
          i++;
          continue;
        }
      }
      // A zero ends the searched part of its window: go on with the next window.
      i = windowAfter(from, base + i + zero) - base;
      entered = true;
    }
    if (found >= 0) break;
    next = base + i;
    if (last) break;
    if (patienceOver(&patience)) {
      found = kSearchStopped;
      break;
    }
  }
  textReaderClose(&r);
  return found;
}

int32_t findTextBack(int32_t before, int32_t start, int32_t end, const char* text, int32_t patienceMs) {
  const int32_t len = int32_t(strnlen(text, kMaxSearchText + 1));
  if (len < 1 || len > kMaxSearchText) return -1;
  // The pattern read from its end, for the scan that runs backwards.
  uint8_t reversed[kMaxSearchText];
  for (int32_t i = 0; i < len; i++) reversed[i] = uint8_t(text[len - 1 - i]);
  foldedPatternInit(&gPattern, reversed, len);
  Patience patience = patienceBegin(patienceMs);
  // Each block ends len - 1 bytes into the one after it, so a match across is seen.
  int64_t blockEnd = int64_t(before) + len - 1 < end ? int64_t(before) + len - 1 : end;
  if (start < 0) start = 0;
  while (blockEnd - start >= len) {
    int64_t blockStart = blockEnd - kSearchBlock > start ? blockEnd - kSearchBlock : start;
    int32_t n = int32_t(blockEnd - blockStart);
    memset(gBlock, 0, size_t(n) + 1);
    readTextAt(int32_t(blockStart), n, gBlock);
    int32_t m = findFoldedBack(gBlock, n, &gPattern);
    if (m >= 0) return int32_t(blockStart + m);
    if (blockStart == start) break;
    if (patienceOver(&patience)) return kSearchStopped;
    blockEnd = blockStart + len - 1;
  }
  return -1;
}

void setSearchPatience(int32_t ms) { gPatienceMs = ms; }

namespace {

// Simple case folding where it keeps a character's UTF-8 length, which is every
// letter's but a few signs' (the Kelvin and Angstrom signs, the long s, the capital
// sharp s, the Ohm sign): a folded text then has the offsets of the text, and these
// signs match only themselves.
uint32_t sameLengthFold(uint32_t ch) {
  uint32_t f = unicodeFold(ch);
  char a[4], b[4];
  return encodeUtf8(f, a) == encodeUtf8(ch, b) ? f : ch;
}

// data[0..n) folded into out, byte for byte in length. ASCII by a table; of the
// longer sequences only those of the blocks that have cases are looked up (CJK and
// most other scripts are copied as they stand).
void foldBytes(const uint8_t* data, int32_t n, uint8_t* out) {
  static uint16_t twoByte[0x800];  // U+0080..U+07FF folded, filled once
  static bool ready = false;
  if (!ready) {
    for (uint32_t c = 0x80; c < 0x800; c++) twoByte[c] = uint16_t(sameLengthFold(c));
    ready = true;
  }
  for (int32_t i = 0; i < n;) {
    uint8_t b = data[i];
    if (b < 0x80) {
      out[i++] = (b >= 'A' && b <= 'Z') ? uint8_t(b + 32) : b;
      continue;
    }
    if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (data[i + 1] & 0xC0) == 0x80) {
      uint32_t f = twoByte[((b & 0x1F) << 6) | (data[i + 1] & 0x3F)];
      out[i] = uint8_t(0xC0 | (f >> 6));
      out[i + 1] = uint8_t(0x80 | (f & 0x3F));
      i += 2;
      continue;
    }
    bool cased = b == 0xE1 || b == 0xE2 || b == 0xEA || b == 0xEF || b == 0xF0;
    uint32_t ch = 0;
    int used = cased ? decodeUtf8(data + i, size_t(n - i), &ch) : 0;
    if (used > 1) {
      char u[4];
      encodeUtf8(sameLengthFold(ch), u);
      memcpy(out + i, u, size_t(used));
      i += used;
      continue;
    }
    out[i++] = b;  // a byte of another script, or of no sequence: as it stands
  }
}

}  // namespace

namespace {

// One byte of the folded text as the filter looks for it: the bits in which the case
// variants of its character differ (at its place in their UTF-8) are masked.
struct FilterByte {
  uint8_t value, mask;
};

// The filter bytes of the folded text want[0..len): at each place, every character
// that folds to the one there and has its length.
void filterBytes(const uint8_t* want, int32_t len, FilterByte* out) {
  for (int32_t i = 0; i < len;) {
    uint32_t ch = 0;
    int used = decodeUtf8(want + i, size_t(len - i), &ch);
    if (used <= 0) used = 1, ch = want[i];
    uint8_t masks[4] = {};
    uint32_t variants[8];
    for (int k = 0, n = unicodeFoldVariants(ch, variants, 8); k < n; k++) {
      char u[4];
      if (encodeUtf8(variants[k], u) != used) continue;
      for (int b = 0; b < used; b++) masks[b] |= uint8_t(uint8_t(u[b]) ^ want[i + b]);
    }
    for (int b = 0; b < used; b++) out[i + b] = {uint8_t(want[i + b] | masks[b]), masks[b]};
    i += used;
  }
}

}  // namespace

int32_t findTextUtf8(int32_t from, int32_t end, const char* text, int32_t patienceMs, int32_t before) {
  const int32_t len = int32_t(strnlen(text, kMaxSearchText + 1));
  uint8_t want[kMaxSearchText + 1];
  if (len < 1 || len > kMaxSearchText) return -1;
  foldBytes(reinterpret_cast<const uint8_t*>(text), len, want);
  if (from < 0) from = 0;
  if (int64_t(end) - from < len) return -1;
  // The filter: the first byte and the text's last byte (a continuation byte of its
  // last character where it has one, which is rarer than a lead byte).
  FilterByte filter[kMaxSearchText];
  filterBytes(want, len, filter);
  const FilterByte first = filter[0], last = filter[len - 1];
  uint8_t folded[kMaxSearchText + 4];
  // Backwards: the scan runs on from `from` to `before`, the last match kept.
  if (before >= 0 && int64_t(before) + len + 3 < end) end = before + len + 3;
  BlockScan s = {{}, from, 0, from, end};
  if (textReaderOpen(&s.r, from) != 0) return -1;
  Patience patience = patienceBegin(patienceMs);
  int64_t next = from;
  int32_t found = -1;
  for (;;) {
    bool lastBlock = refillBlock(&s, next);
    // Room for the whole text behind a start: a character cut by the block's end is
    // seen whole with the next block.
    int32_t limit = lastBlock ? s.have - len + 1 : s.have - (len + 3);
    int32_t i = int32_t(next - s.base);
    while (i < limit) {
      int32_t j = findMaskedPair(gBlock + i, limit - i, first.value, first.mask, last.value, last.mask, len - 1);
      if (j < 0) {
        i = limit;
        break;
      }
      i += j;
      foldBytes(gBlock + i, len, folded);
      if (memcmp(folded, want, size_t(len)) == 0) {
        if (before < 0 || s.base + i >= before) {
          if (before < 0) found = int32_t(s.base + i);
          break;
        }
        found = int32_t(s.base + i);  // the last one so far before `before`
      }
      i++;
    }
    bool done = (before < 0 && found >= 0) || (before >= 0 && i < limit);
    if (done || lastBlock) break;
    next = s.base + (i > 0 ? i : 0);
    if (patienceOver(&patience)) {
      found = kSearchStopped;
      break;
    }
  }
  textReaderClose(&s.r);
  return found;
}

namespace {

// Start of the line that holds the hit: after the last CR LF before it in its window,
// the search's start when its window is the first, else looked for behind the window
// start within the line limit.
int32_t lineStartOf(int32_t hit, int32_t from) {
  // 64-bit: a damaged header can put the search's start far below the hit.
  int32_t windowStart = int32_t(from + (int64_t(hit) - from) / kPageWindow * kPageWindow);
  int32_t n = int32_t(int64_t(hit) - windowStart);
  memset(gBlock, 0, size_t(n) + 1);
  readTextAt(windowStart, n, gBlock);
  int32_t c = nthLineEndBack(gBlock, n, 1);
  if (c >= 0) return add32(windowStart, c + 2);
  if (windowStart == from) return from;
  return lineStartBefore(windowStart);
}

// Screen cells of the bytes from the line start up to the hit: a TAB 8, the bytes of
// colour changes, colour resets and hidden marks none, any other byte 1.
int32_t cellsBefore(int32_t lineStart, int32_t hit) {
  int32_t n = sub32(hit, lineStart);
  if (n <= 0 || n > kSearchBlock - kLongestMark) return 0;
  // The bytes behind the hit too, so that a mark that begins just before it is whole.
  memset(gBlock, 0, size_t(n) + kLongestMark + 1);
  readTextAt(lineStart, n + kLongestMark, gBlock);
  const bool utf8 = documentIsUtf8();
  int32_t cells = 0;
  for (int32_t i = 0; i < n; i++) {
    uint8_t b = gBlock[i];
    TextMark mark = textMarkAt(gBlock + i, size_t(n + kLongestMark - i));
    if (isTextMark(mark)) i += mark.length - 1;
    else if (b == 9) cells += 8;
    else if (utf8 && b >= 0x80) {
      uint32_t ch = 0xFFFD;
      int used = decodeUtf8(gBlock + i, size_t(n - i), &ch);
      if (used <= 0) used = 1, ch = 0xFFFD;
      cells += unicodeCellWidth(ch);
      i += used - 1;
    } else cells++;
  }
  return cells;
}

// Start of the line above the found line: 2 bytes past the CR that ends the line
// before that one, looked for in the 274 bytes that end 4 bytes before the found line.
int32_t lineAbove(int32_t lineStart) {
  const ViewerState& v = gViewer;
  const PageGeometry& g = documentGeometry();
  const int32_t at = sub32(lineStart, g.lineUpBack);
  int32_t cr = lastLineEndBefore(sub32(lineStart, g.lineUpBack - g.lineLimit));
  if (cr >= at && cr >= v.textStart) return add32(cr, 2);
  int32_t top = sub32(lineStart, g.lineUpBack - 1);
  return top < v.textStart ? v.textStart : top;
}

void highlight(int row, int column, int length) {
  ViewerState& v = gViewer;
  if (row < 2 || row > v.screenRows - 1) return;
  int right = column + length - 1 > kScreenCols ? kScreenCols : column + length - 1;
  if (column < 1 || right < column) return;
  screenGetRect(column, row, right, row, gScratch.screenSave);
  for (int i = 0; i <= right - column; i++) gScratch.screenSave[i].attr = attrOf(v.barTextColor, v.barBackColor);
  screenPutRect(column, row, right, row, gScratch.screenSave);
}

void showHit(int32_t hit, int32_t from) {
  ViewerState& v = gViewer;
  // The match's cells: its characters' widths (folding keeps them).
  const int32_t len = screenTextCells(v.searchText);
  int32_t lineStart = lineStartOf(hit, from);
  int32_t cells = cellsBefore(lineStart, hit);
  // Lines that long are damage; the column stays within its 16 bits.
  if (cells > 30000) cells = 30000;
  v.matchColumn = int16_t(1 + cells);

  int32_t lastTop = add32(v.lastPageBreak, 2);
  int32_t top;
  int matchRow;
  if (lineStart < v.secondLineOffset) {
    top = lineStart;
    matchRow = 1;
  } else if (lineStart > lastTop) {
    top = lastTop;
    matchRow = 1 + scanLineEnds(lastTop, sub32(lineStart, lastTop), 0, nullptr);
  } else {
    top = lineAbove(lineStart);
    matchRow = 2;
  }

  if (v.columnShift > 0) v.matchColumn = int16_t(v.matchColumn - v.columnShift);
  if (v.matchColumn < 1) {
    v.columnShift = int16_t(v.columnShift + v.matchColumn - 1);
    v.matchColumn = 1;
  }
  if (v.matchColumn + len > kScreenCols) {
    v.columnShift = int16_t(v.columnShift + v.matchColumn + len - (kScreenCols + 1));
    v.matchColumn = int16_t(kScreenCols + 1 - len);
  }

  v.topOffset = top;
  if (v.topOffset > v.savedTop) countLinesForward();
  if (v.topOffset < v.savedTop) countLinesBack();
  drawPage();
  v.searchHit = SEARCH_SHOWN;
  v.hitOffset = hit;
  highlight(matchRow + 1, v.matchColumn, len);
}

// The next prompt offers the text folded, as the code page 437 search offers it lower
// case; a character whose folded form is longer than the field holds stays as typed.
void foldInPlace(char* text) {
  char folded[kMaxSearchText + 1];
  size_t used = 0, n = strlen(text);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < n;) {
    uint32_t ch = 0xFFFD;
    int len = decodeUtf8(p + i, n - i, &ch);
    if (len <= 0) return;
    char u[4];
    int m = encodeUtf8(unicodeFold(ch), u);
    if (used + size_t(m) > size_t(kMaxSearchText)) return;
    memcpy(folded + used, u, size_t(m));
    used += size_t(m);
    i += size_t(len);
  }
  folded[used] = 0;
  memcpy(text, folded, used + 1);
}

// How a search ended, for the continue key's steps around it.
enum SearchEnd {
  SEARCH_ENDED,
  SEARCH_ENDED_BY_LAYOUT,  // a new layout ended the wait after "not found"
  SEARCH_STOPPED,          // Esc stopped a long scan: nothing changed
};

enum SearchWay { SEARCH_NEW, SEARCH_ON, SEARCH_BACK };

SearchEnd search(SearchWay way) {
  const bool newSearch = way == SEARCH_NEW;
  ViewerState& v = gViewer;
  const int row = v.screenRows;
  const int32_t from = v.topOffset;
  screenGetRect(1, row, kScreenCols, row, gScratch.screenSave);
  fillArea(1, row, kScreenCols, row, ' ', v.barBackColor, v.barBackColor);

  int edited = 0;
  if (newSearch) {
    putTextAt(1, row, gLanguage.searchPrompt, v.barTextColor, v.barBackColor);
    screenSetCursorVisible(true);
    int column = screenTextCells(gLanguage.searchPrompt) + 2;
    edited = editField(column, row, kMaxSearchText, v.searchText, v.barTextColor, v.barBackColor, kFieldOfferSelected);
    screenSetCursorVisible(false);
    if (edited == kFieldScreenChanged) return SEARCH_ENDED;
    fillArea(1, row, kScreenCols, row, ' ', v.barBackColor, v.barBackColor);
  }
  if (edited != 0 || v.searchText[0] == 0) {
    screenPutRect(1, row, kScreenCols, row, gScratch.screenSave);
    return SEARCH_ENDED;
  }

  putTextAt(1, row, gLanguage.searchingMessage, v.barTextColor, v.barBackColor);
  // The scan may take a while on a long text: show the message first.
  screenRefresh();
  const bool utf8 = documentIsUtf8();
  if (utf8) foldInPlace(v.searchText);
  else
    for (char* c = v.searchText; *c; c++) *c = char(lowerCase(uint8_t(*c)));
  const int32_t end = add32(v.textStart, v.textLength);
  int32_t hit;
  if (way == SEARCH_BACK) {
    // Before the match shown, else before the top of the page.
    int32_t before = v.searchHit == SEARCH_SHOWN ? v.hitOffset : from;
    hit = utf8 ? findTextUtf8(v.textStart, end, v.searchText, gPatienceMs, before)
               : findTextBack(before, v.textStart, end, v.searchText, gPatienceMs);
  } else {
    hit = utf8 ? findTextUtf8(from, end, v.searchText, gPatienceMs) : findText(from, end, v.searchText, gPatienceMs);
  }

  if (hit == kSearchStopped) {
    v.topOffset = from;
    screenPutRect(1, row, kScreenCols, row, gScratch.screenSave);
    loadPageWindow();
    return SEARCH_STOPPED;
  }
  if (hit < 0) {
    v.topOffset = from;
    // Nothing before a match shown leaves that match shown.
    if (way != SEARCH_BACK) v.searchHit = SEARCH_NOT_FOUND;
    fillArea(1, row, kScreenCols, row, ' ', v.barBackColor, v.barBackColor);
    putTextAt(1, row, gLanguage.notFoundMessage, v.barTextColor, v.barBackColor);
    // Laid out anew meanwhile: the page at `from` is drawn and the saved row is stale.
    if (waitForKey(false) == KEY_NONE) return SEARCH_ENDED_BY_LAYOUT;
    screenPutRect(1, row, kScreenCols, row, gScratch.screenSave);
    loadPageWindow();
    return SEARCH_ENDED;
  }
  screenPutRect(1, row, kScreenCols, row, gScratch.screenSave);
  // A hit before the top has its line start looked for from the text's start.
  showHit(hit, way == SEARCH_BACK ? v.textStart : from);
  return SEARCH_ENDED;
}

}  // namespace

void runSearch(bool newSearch) { search(newSearch ? SEARCH_NEW : SEARCH_ON); }

void searchBackward(void) {
  if (gViewer.searchText[0] == 0) return;
  gViewer.savedTop = gViewer.topOffset;
  search(SEARCH_BACK);
}

void continueSearch(void) {
  ViewerState& v = gViewer;
  // Nothing to continue: moving the top first would only put it mid-line.
  if (v.searchText[0] == 0) return;
  // Past the match shown in row 3, so that the search looks beyond it.
  const int32_t continueTop = v.topOffset;
  bool continueMoved = false;
  if (v.searchHit == SEARCH_SHOWN && v.topOffset < v.lastPageBreak) {
    checkPageWindow();
    int32_t second = nthLineEnd(v.pageWindow, documentGeometry().window, 2);
    if (second >= 0) v.topOffset = add32(v.topOffset, second + 2);
    v.topLine = add32(v.topLine, 2);
    continueMoved = true;
  }
  v.savedTop = v.topOffset;
  const SearchEnd end = search(SEARCH_ON);
  if (!continueMoved) return;
  // Nothing further: back to where the key found the top, so that the next C starts
  // from the same place; the highlight there is still on the screen. A new layout while
  // "not found" waited (its drawing cleared searchHit) ends as Esc ends it, from the
  // restored top.
  const bool relaidOut = end == SEARCH_ENDED_BY_LAYOUT;
  if (v.searchHit != SEARCH_NOT_FOUND && !relaidOut && end != SEARCH_STOPPED) return;
  v.topOffset = continueTop;
  v.topLine = sub32(v.topLine, 2);
  v.searchHit = SEARCH_SHOWN;
  loadPageWindow();
  if (relaidOut) {
    if (v.topOffset > v.lastPageBreak) moveEnd();
    drawPage();
    v.searchHit = SEARCH_SHOWN;
  }
}
