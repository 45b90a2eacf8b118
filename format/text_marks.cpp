/*
 * Converts between colour numbers and the letters a mark stores, and writes the marks byte by
 * byte. Decoding gives kMarkKeepsColor for an unknown letter, while encoding falls back to '@'.
 */
#include "format/text_marks.h"

namespace {

constexpr char kHexLetters[] = "0123456789ABCDEF";

uint8_t letterOf(int color, int most) {
  // The range test guards the table index: background 9 with most 7 gives '@', and so does
  // kMarkKeepsColor, which is -1.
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

// After a text '#', the reset 0xFF '#' would read as a colour change begun by that '#'; after '!',
// as a hidden mark with a stray '#' behind it.
bool joinsColorReset(uint8_t textByte) { return textByte == kColorChangeLead || textByte == kHiddenMarkLead; }

int writeColorReset(uint8_t* out, bool afterJoiningByte) {
  if (afterJoiningByte) return writeColorChange(out, kMarkOwnColor, kMarkOwnColor);
  out[0] = kMarkByte;
  out[1] = kColorResetTail;
  return kColorResetLength;
}
