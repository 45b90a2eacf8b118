// A small full-screen program for the end-to-end tests of the terminal back end: it
// draws known cells, shows each key's code on the bottom row, and leaves on Esc.
//   screen_probe PIDFILE
// Keys: m switches between the normal and the tall text mode, c changes one cell,
// s and S move rows 10-20 a line up and down, b beeps, x aborts (a crash).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/screen.h"

namespace {

void putAt(int x, int y, int attr, const char* text) {
  screenSetColors(attr & 15, attr >> 4);
  screenGotoXY(x, y);
  screenPutText(text);
}

void drawAll(void) {
  screenSetColors(7, 0);
  screenClear();
  char line[81];
  snprintf(line, sizeof line, "PROBE rows=%d", screenRows());
  putAt(1, 1, 0x1F, line);
  // Row 3: one cell per background with the opposite foreground.
  for (int b = 0; b < 16; b++) {
    char c[2] = {char('a' + b), 0};
    putAt(1 + b, 3, (b << 4) | (15 - b), c);
  }
  // Rows 5-8: all 256 glyphs, 64 to a row, 0x00 shown as a blank.
  for (int g = 0; g < 256; g++) {
    ScreenCell cell = cp437Cell(uint8_t(g), 0x07);
    int x = 1 + g % 64, y = 5 + g / 64;
    screenPutRect(x, y, x, y, &cell);
  }
  for (int y = 10; y <= 20; y++) {
    char text[16];
    snprintf(text, sizeof text, "row-%d", y);
    putAt(1, y, 0x1E, text);
  }
  putAt(1, screenRows(), 0x70, "READY");
}

// Rows 10-20 move one line up (s) or down (S), a new line coming in.
void moveRows(bool up, int serial) {
  ScreenCell rows[10 * 80];
  char text[16];
  snprintf(text, sizeof text, "new-%d", serial);
  if (up) {
    screenGetRect(1, 11, 80, 20, rows);
    screenPutRect(1, 10, 80, 19, rows);
  } else {
    screenGetRect(1, 10, 80, 19, rows);
    screenPutRect(1, 11, 80, 20, rows);
  }
  int y = up ? 20 : 10;
  screenSetColors(14, 1);
  screenGotoXY(1, y);
  screenPutText("                                                                                ");
  putAt(1, y, 0x1E, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    FILE* f = fopen(argv[1], "w");
    if (f) {
      fprintf(f, "%d\n", int(getpid()));
      fclose(f);
    }
  }
  if (screenOpen(SCREEN_TERMINAL, 25) != 0) {
    printf("%s\n", screenOpenMessage());
    return 3;
  }
  screenSetCursorVisible(false);
  drawAll();
  int keys = 0;
  for (;;) {
    screenRefresh();
    uint16_t k = readBiosKey();
    if (k == KEY_ESC) break;
    char line[81];
    snprintf(line, sizeof line, "KEY %04X #%d   ", unsigned(k), ++keys);
    switch (k & 0xFF) {
      case 'm':
        screenSetTextMode(screenRows() > 25 ? 0 : 1);
        drawAll();
        break;
      case 'c': putAt(40, 3, 0x4E, "Z"); break;
      case 'b': screenBeep(); break;
      case 's':
      case 'S': moveRows((k & 0xFF) == 's', keys); break;
      case 'x': abort();
      default: break;
    }
    putAt(1, screenRows(), 0x70, line);
  }
  screenClose();
  printf("probe left\n");
  return 0;
}
