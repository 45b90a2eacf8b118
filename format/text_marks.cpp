#include "format/text_marks.h"

namespace {

constexpr char kHexLetters[] = "0123456789ABCDEF";

uint8_t letterOf(int color, int most) {
  if (color == kMarkOwnColor || color < 0 || color > most) return kOwnColorLetter;
  return uint8_t(kHexLetters[color]);
}

}  // namespace

int colorChangeForeground(uint8_t letter) {
  if (letter >= '0' && letter <= '9') return letter - '0';
  if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
  if (letter >= 'a' && letter <= 'f') return letter - 'a' + 10;
  return letter == kOwnColorLetter ? kMarkOwnColor : kMarkKeepsColor;
}

int colorChangeBackground(uint8_t letter) {
  if (letter >= '0' && letter <= '7') return letter - '0';
  return letter == kOwnColorLetter ? kMarkOwnColor : kMarkKeepsColor;
}

int writeColorChange(uint8_t* out, int foreground, int background) {
  out[0] = kColorChangeLead;
  out[1] = kMarkByte;
  out[2] = letterOf(foreground, 15);
  out[3] = letterOf(background, 7);
  return kColorChangeLength;
}

int writeHiddenMark(uint8_t* out) {
  out[0] = kHiddenMarkLead;
  out[1] = kMarkByte;
  return kHiddenMarkLength;
}

bool joinsColorReset(uint8_t textByte) { return textByte == kColorChangeLead || textByte == kHiddenMarkLead; }

int writeColorReset(uint8_t* out, bool afterJoiningByte) {
  if (afterJoiningByte) return writeColorChange(out, kMarkOwnColor, kMarkOwnColor);
  out[0] = kMarkByte;
  out[1] = kColorResetTail;
  return kColorResetLength;
}

TextFeedPart textMarkFeed(TextMarkFeed* f, uint8_t b, uint8_t* released) {
  *released = 0;
  if (f->owed > 0) {
    f->owed--;
    return FEED_MARK;
  }
  if (f->held != 0) {
    const uint8_t pair[2] = {f->held, b};
    TextMark m = textMarkAt(pair, 2);
    if (isTextMark(m)) {
      f->held = 0;
      f->owed = uint8_t(m.length - 2);
      return FEED_MARK;
    }
    *released = f->held;
    f->held = 0;
  }
  if (textMarkAt(&b, 1).kind == TEXT_MARK_OPEN) {
    f->held = b;
    return FEED_HELD;
  }
  return FEED_TEXT;
}

uint8_t textMarkFeedEnd(TextMarkFeed* f) {
  uint8_t held = f->held;
  *f = TextMarkFeed{};
  return held;
}
