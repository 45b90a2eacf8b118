#include "viewer/screen/input_fields.h"

#include <cstring>

#include "format/text_marks.h"
#include "platform/keys.h"
#include "platform/line_console.h"
#include "platform/masked_input.h"
#include "platform/screen.h"
#include "platform/unicode_text.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"

namespace {

// The character a key types into a text field: ASCII, a code page 437 letter, or any
// other character the terminal sent; 0 for a key that types nothing.
uint32_t typedCharacter(uint16_t key) {
  if (key == KEY_NOT_IN_CP437) return keysTypedCharacter();
  uint8_t c = uint8_t(key & 0xFF);
  if (c >= 0x20 && c <= 0x7E) return c;
  if (c >= 0x80 && (key >> 8) == 0) return kCp437ToUnicode[c];
  return 0;
}

// Bytes of the UTF-8 character that starts before byte `at` (at > 0).
int previousCharacterBytes(const char* text, int at) {
  int i = at - 1;
  while (i > 0 && (uint8_t(text[i]) & 0xC0) == 0x80) i--;
  return at - i;
}

int characterBytesAt(const char* text, int at) {
  int i = at + 1;
  while (text[i] && (uint8_t(text[i]) & 0xC0) == 0x80) i++;
  return i - at;
}

// The field of a UTF-8 document: `maxLength` bytes of UTF-8, the cursor between
// characters, the text redrawn from the column on after each change (wide characters
// take their two cells).
int editUtf8Field(int column, int row, int maxLength, char* text, int foreground, int background, bool selected) {
  int length = int(strlen(text));
  int cursor = length;  // a byte offset on a character boundary
  int shownCells = 0;   // cells the field showed last, so that a shorter text is blanked
  auto cellsTo = [&](int bytes) { return utf8Cells(text, size_t(bytes)); };
  auto redraw = [&](bool inverse) {
    screenSetColors(inverse ? background : foreground, inverse ? foreground : background);
    screenGotoXY(column, row);
    screenPutText(text);
    screenSetColors(foreground, background);
    int cells = cellsTo(length);
    for (int i = cells; i < shownCells; i++) screenPutText(" ");
    shownCells = cells;
  };
  redraw(selected);
  for (;;) {
    screenGotoXY(column + cellsTo(cursor), row);
    uint16_t key = waitForKey(false);
    if (key == KEY_ENTER) return 0;
    if (key == KEY_ESC) return -1;
    if (key == KEY_NONE) return kFieldScreenChanged;
    uint32_t ch = typedCharacter(key);
    if (selected) {
      bool editing = key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_LEFT || key == KEY_RIGHT ||
                     key == KEY_HOME || key == KEY_END;
      if (!editing && ch == 0) continue;
      selected = false;
      if (ch != 0) {  // replaced: the character typed starts anew
        text[0] = 0;
        length = cursor = 0;
      }
      redraw(false);
    }
    switch (key) {
      case KEY_BACKSPACE:
        if (cursor == 0) break;
        {
          int n = previousCharacterBytes(text, cursor);
          memmove(text + cursor - n, text + cursor, size_t(length - cursor + 1));
          length -= n;
          cursor -= n;
        }
        redraw(false);
        break;
      case KEY_DELETE:
        if (cursor >= length) break;
        {
          int n = characterBytesAt(text, cursor);
          memmove(text + cursor, text + cursor + n, size_t(length - cursor - n + 1));
          length -= n;
        }
        redraw(false);
        break;
      case KEY_LEFT:
        if (cursor > 0) cursor -= previousCharacterBytes(text, cursor);
        break;
      case KEY_RIGHT:
        if (cursor < length) cursor += characterBytesAt(text, cursor);
        break;
      case KEY_HOME: cursor = 0; break;
      case KEY_END: cursor = length; break;
      default: {
        char u[4];
        int n = ch ? encodeUtf8(ch, u) : 0;
        // The field's cells must stay on the row.
        if (n == 0 || length + n > maxLength || column + cellsTo(length) + unicodeCellWidth(ch) > kScreenCols) break;
        memmove(text + cursor + n, text + cursor, size_t(length - cursor + 1));
        memcpy(text + cursor, u, size_t(n));
        length += n;
        cursor += n;
        redraw(false);
        break;
      }
    }
  }
}

// The password field's echo: on the full screen when it is open, else on the line console.
void fieldEcho(const MaskedTarget* target, MaskedEvent event, int count) {
  if (!screenIsOpen()) {
    conMaskedEcho(target, event, count);
    return;
  }
  int x = target->column + count;
  if (event == MASKED_WAIT) {
    screenGotoXY(x, target->row);
    screenPutText(" ");
    screenGotoXY(x, target->row);
    screenRefresh();  // what the field shows reaches the terminal before the key is read
  } else if (event == MASKED_ADDED) {
    const char mask[2] = {target->mask, 0};
    screenGotoXY(x, target->row);
    screenPutText(mask);
  }
}

// Whether the field takes the key as a character typed into it.
bool takesChar(int mode, uint16_t key) {
  if (key == KEY_NOT_IN_CP437) return false;
  uint8_t c = uint8_t(key & 0xFF);
  if (mode == 1) return c >= '0' && c <= '9';
  return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c != kMarkByte && (key >> 8) == 0);
}

// A character the text field cannot hold: said, not dropped silently.
bool refusedChar(int mode, uint16_t key) { return mode != 1 && (key == KEY_NOT_IN_CP437 || key == kMarkByte); }

}  // namespace

int editField(int column, int row, int maxLength, char* text, int foreground, int background, int mode) {
  if (maxLength < 0) maxLength = 0;
  text[maxLength] = 0;
  int length = int(strlen(text));
  char one[2] = {0, 0};
  bool selected = mode == kFieldOfferSelected && length > 0;
  if (mode == kFieldOfferSelected) mode = 0;
  if (mode == 0 && screenTextUtf8())
    return editUtf8Field(column, row, maxLength, text, foreground, background, selected);
  screenSetColors(selected ? background : foreground, selected ? foreground : background);
  screenGotoXY(column, row);
  screenPutText(text);
  screenSetColors(foreground, background);
  int cursor = length;
  for (;;) {
    // The cell under the cursor takes the field colours, so the cursor shows on it.
    screenGotoXY(column + cursor, row);
    one[0] = char(screenCharAtCursor());
    if (one[0] == 0) one[0] = ' ';
    screenPutText(one);
    screenGotoXY(column + cursor, row);
    uint16_t key = waitForKey(false);
    if (key == KEY_ENTER) return 0;
    if (key == KEY_ESC) return -1;
    if (key == KEY_NONE) return kFieldScreenChanged;
    if (selected) {
      bool editing = key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_LEFT || key == KEY_RIGHT ||
                     key == KEY_HOME || key == KEY_END;
      bool typing = !editing && takesChar(mode, key);
      if (!editing && !typing) {
        if (refusedChar(mode, key)) beep();
        continue;
      }
      selected = false;
      // Kept: shown plain again. Replaced: blanked, and the character typed starts anew.
      screenGotoXY(column, row);
      if (!typing) {
        screenPutText(text);
      } else {
        for (int i = 0; i < length; i++) screenPutText(" ");
        text[0] = 0;
        length = cursor = 0;
      }
    }
    switch (key) {
      case KEY_BACKSPACE:
        if (cursor == 0 || length == 0) break;
        memmove(text + cursor - 1, text + cursor, size_t(length - cursor + 1));
        length--;
        cursor--;
        screenGotoXY(column + cursor, row);
        screenPutText(text + cursor);
        screenPutText(" ");
        break;
      case KEY_DELETE:
        if (cursor >= length) break;
        memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
        length--;
        screenGotoXY(column + cursor, row);
        screenPutText(text + cursor);
        screenPutText(" ");
        break;
      case KEY_LEFT:
        if (cursor > 0) cursor--;
        break;
      case KEY_RIGHT:
        if (cursor < length) cursor++;
        break;
      case KEY_HOME: cursor = 0; break;
      case KEY_END: cursor = length; break;
      default: {
        uint8_t c = uint8_t(key & 0xFF);
        if (refusedChar(mode, key)) beep();
        if (!takesChar(mode, key) || length >= maxLength) break;
        memmove(text + cursor + 1, text + cursor, size_t(length - cursor + 1));
        text[cursor] = char(c);
        length++;
        screenGotoXY(column + cursor, row);
        screenPutText(text + cursor);
        cursor++;
        break;
      }
    }
  }
}

int readMaskedField(int column, int row, int maxLength, char* text, int foreground, int background) {
  if (screenIsOpen()) screenSetColors(foreground, background);
  else conSetColors(foreground, background);
  const MaskedTarget field = {.echo = fieldEcho, .mask = '*', .column = column, .row = row};
  return readMaskedInput(&field, maxLength, text);
}
