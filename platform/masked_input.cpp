/*
 * Reads a line key by key into the caller's buffer and tells the target's echo about each step,
 * leaving the display to it.
 */
#include "platform/masked_input.h"

#include "platform/keys.h"
#include "platform/terminal.h"

int16_t readMaskedInput(const MaskedTarget* target, int maxLen, char* buffer) {
  int16_t count = 0;
  buffer[0] = 0;
  for (;;) {
    target->echo(target, MASKED_WAIT, count);
    int c = readConsoleChar();
    if (c == 0) {
      // Swallows the scan code, which could pass for a typed character: 72 would be taken as "H".
      readConsoleChar();
      continue;
    }
    if (c == 13) return 0;
    if (c == 27) return -1;
    if (c == 8) {
      if (count > 0) {
        buffer[--count] = 0;
        target->echo(target, MASKED_REMOVED, count);
      }
    } else if (c >= 32 && c <= 126 && count < maxLen) {
      buffer[count] = char(c);
      // As count is below maxLen here, the zero lands at buffer[maxLen] at the furthest, the last
      // byte.
      buffer[count + 1] = 0;
      target->echo(target, MASKED_ADDED, count);
      count++;
    } else {
      target->echo(target, MASKED_REFUSED, count);
    }
  }
}

void maskedEchoOnTerminal(const MaskedTarget* target, MaskedEvent event, int count) {
  (void)count;
  if (event == MASKED_ADDED) writeAll(target->fd, &target->mask, 1);
  else if (event == MASKED_REMOVED) writeAll(target->fd, "\b \b", 3);
  else if (event == MASKED_REFUSED) writeAll(target->fd, "\a", 1);
}
