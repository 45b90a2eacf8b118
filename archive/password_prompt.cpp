#include "archive/password_prompt.h"

#include "archive/cipher.h"
#include "platform/line_console.h"
#include "platform/terminal.h"

int16_t readMaskedLine(int column, int row, int maxLen, char* buffer) {
  // Raw before the field shows, so that nothing typed from then on is echoed or lost.
  termEnterRaw();
  const MaskedTarget line = {.echo = conMaskedEcho, .mask = kPasswordMask, .column = column, .row = row};
  return readMaskedInput(&line, maxLen, buffer);
}

int askPassword(const char* prompt, char* buffer) {
  conWrite(prompt);
  conShowCursor();
  if (readMaskedLine(conWhereX(), conWhereY(), kMaxPassword, buffer) != 0) return -1;
  conHideCursor();
  return 0;
}
