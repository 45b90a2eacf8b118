// The marks inside a document's text (docs/formats.md): the colour change '#' 0xFF f b,
// the colour reset 0xFF '#' and the hidden mark '!' 0xFF. They take no cells, are not
// printed and are matched by the search as the bytes they are. Decoded and written here
// only. No state beyond the caller's records.
#pragma once
#include <cstddef>
#include <cstdint>

// Every mark holds this byte, so no character of a text is ever stored as it.
inline constexpr uint8_t kMarkByte = 0xFF;
inline constexpr uint8_t kColorChangeLead = '#';  // '#' 0xFF f b
inline constexpr uint8_t kColorResetTail = '#';   // 0xFF '#'
inline constexpr uint8_t kHiddenMarkLead = '!';   // '!' 0xFF
inline constexpr int kColorChangeLength = 4;
inline constexpr int kColorResetLength = 2;
inline constexpr int kHiddenMarkLength = 2;
inline constexpr int kLongestMark = kColorChangeLength;
// The colour letter for "the text's own colour" (textColor or backColor).
inline constexpr uint8_t kOwnColorLetter = '@';

enum TextMarkKind : uint8_t {
  TEXT_NO_MARK,       // the byte is text
  TEXT_COLOR_CHANGE,  // '#' 0xFF f b
  TEXT_COLOR_RESET,   // 0xFF '#'
  TEXT_HIDDEN_MARK,   // '!' 0xFF
  TEXT_MARK_OPEN,     // the buffer ends after a byte that may begin a mark: the next decides
};

struct TextMark {
  TextMarkKind kind;
  // Bytes of the mark; more than the buffer holds when the mark is cut at its end.
  // 0 for TEXT_NO_MARK and TEXT_MARK_OPEN.
  int length;
};

// What begins at p[0], where p[0..n) is what the buffer holds. Its first two bytes tell
// a mark; a mark's colour letters may lie beyond n. A reader whose buffer ends where
// the text ends takes TEXT_MARK_OPEN as text: no byte follows that could finish the
// mark. Inline: the page view and the print job ask it of every byte.
inline TextMark textMarkAt(const uint8_t* p, size_t n) {
  if (n == 0) return {TEXT_NO_MARK, 0};
  uint8_t b = p[0];
  if (b != kColorChangeLead && b != kMarkByte && b != kHiddenMarkLead) return {TEXT_NO_MARK, 0};
  if (n < 2) return {TEXT_MARK_OPEN, 0};
  uint8_t next = p[1];
  if (b == kColorChangeLead && next == kMarkByte) return {TEXT_COLOR_CHANGE, kColorChangeLength};
  if (b == kMarkByte && next == kColorResetTail) return {TEXT_COLOR_RESET, kColorResetLength};
  if (b == kHiddenMarkLead && next == kMarkByte) return {TEXT_HIDDEN_MARK, kHiddenMarkLength};
  return {TEXT_NO_MARK, 0};
}

inline bool isTextMark(TextMark m) { return m.kind != TEXT_NO_MARK && m.kind != TEXT_MARK_OPEN; }

// A colour change's letters: the foreground a hexadecimal digit in either case (0-15),
// the background '0'-'7'; '@' is the text's own colour; any other letter keeps the
// colour as it is.
inline constexpr int kMarkKeepsColor = -1;
inline constexpr int kMarkOwnColor = -2;
int colorChangeForeground(uint8_t letter);
int colorChangeBackground(uint8_t letter);

// Writers; each returns the bytes written to out (room for kLongestMark). A colour
// is 0-15 (a background 0-7) or kMarkOwnColor.
int writeColorChange(uint8_t* out, int foreground, int background);
int writeHiddenMark(uint8_t* out);
// True for a text byte after which the two-byte reset would read as another mark.
bool joinsColorReset(uint8_t textByte);
// The two-byte reset, or after such a byte the colour change to the text's own colours,
// which does the same.
int writeColorReset(uint8_t* out, bool afterJoiningByte);

// A text that arrives in pieces (of any size, down to a byte), its marks found as
// textMarkAt finds them in the whole text. Zero-initialise to begin.
struct TextMarkFeed {
  uint8_t held;  // a byte that may begin a mark, waiting for the next; 0 when none
  uint8_t owed;  // bytes of the current mark still to come
};
enum TextFeedPart : uint8_t {
  FEED_TEXT,  // the byte is text
  FEED_MARK,  // the byte belongs to a mark, and so does a byte that was held for it
  FEED_HELD,  // the byte may begin a mark: held until the next
};
// The part the next byte b plays. When b shows that the byte held before it was text,
// *released is that byte (the caller takes it as text before b), else 0. Inline: the
// raw-line check asks it of every byte of a long line.
inline TextFeedPart textMarkFeed(TextMarkFeed* f, uint8_t b, uint8_t* released) {
  *released = 0;
  if (f->owed > 0) {
    f->owed--;
    return FEED_MARK;
  }
  if (f->held != 0) {
    const uint8_t pair[2] = {f->held, b};
    TextMark m = textMarkAt(pair, 2);
    f->held = 0;
    if (isTextMark(m)) {
      f->owed = uint8_t(m.length - 2);
      return FEED_MARK;
    }
    *released = pair[0];
  }
  if (textMarkAt(&b, 1).kind == TEXT_MARK_OPEN) {
    f->held = b;
    return FEED_HELD;
  }
  return FEED_TEXT;
}
// The end of the text, or a point where the caller drops a mark unfinished: returns a
// held byte, which is text, or 0; the feed starts afresh.
inline uint8_t textMarkFeedEnd(TextMarkFeed* f) {
  uint8_t held = f->held;
  *f = TextMarkFeed{};
  return held;
}
inline bool textMarkFeedIdle(const TextMarkFeed* f) { return f->held == 0 && f->owed == 0; }
