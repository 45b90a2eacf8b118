#include "archive/masked_input.h"

#include "console/line_console.h"
#include "console/terminal.h"

int16_t readMaskedLine(int column, int row, int maxLen, char* buffer) {
  // Raw before the field shows, so that nothing typed from then on is echoed or lost.
  termEnterRaw();
  const MaskedTarget line = {.echo = conMaskedEcho, .mask = kPasswordMask, .column = column, .row = row};
  return readMaskedInput(&line, maxLen, buffer);
}
