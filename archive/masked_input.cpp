#include "archive/masked_input.h"

#include "console/keys.h"
#include "console/line_console.h"
#include "console/terminal.h"

int16_t readMaskedLine(int column, int row, int maxLen, char* buffer) {
  // Raw before the field shows, so that nothing typed from then on is echoed or lost.
  termEnterRaw();
  int16_t count = 0;
  int x = column;
  for (;;) {
    conGotoXY(x, row);
    conWrite(" ");
    conGotoXY(x, row);
    int c = readConsoleChar();
    if (c == 0) {
      readConsoleChar();
      continue;
    }
    if (c == 13) return 0;
    if (c == 27) return -1;
    if (c == 8) {
      if (count > 0) {
        count--;
        buffer[count] = 0;
        x--;
      }
      continue;
    }
    if (c >= 32 && c <= 126) {
      if (count < maxLen) {
        buffer[count] = char(c);
        buffer[count + 1] = 0;
        conGotoXY(x, row);
        conWriteBytes(&kPasswordMask, 1);
        count++;
        x++;
      }
      continue;
    }
  }
}
