// A masked line: the characters typed go into a buffer and only a mask shows for each.
// The one key loop behind every password entry (VRN, the viewer, vrn-pkg); where and
// how the echo shows is the target's.
#pragma once
#include <cstdint>

// What the echo is told, key by key; count is the number of characters typed so far.
enum MaskedEvent {
  MASKED_WAIT,     // a key is about to be read
  MASKED_ADDED,    // a character was taken as number count (0-based)
  MASKED_REMOVED,  // Backspace took the last one; count are left
  MASKED_REFUSED,  // a key that is not taken (extended keys are passed over silently)
};

struct MaskedTarget;
using MaskedEcho = void (*)(const MaskedTarget* target, MaskedEvent event, int count);

struct MaskedTarget {
  MaskedEcho echo;
  char mask;        // shown once per character typed
  int column, row;  // where the line starts, for echoes that place it (1-based)
  int fd = -1;      // where the echo goes, for echoes that write a descriptor
};

// Reads console characters until Enter (0) or Esc (-1). buffer has maxLen + 1 bytes;
// it starts empty and stays zero-terminated, and a removed character's byte is zeroed.
// Backspace removes the last character; 32 to 126 are taken while fewer than maxLen
// are typed; an extended key (0 and its scan code) and everything else are ignored.
int16_t readMaskedInput(const MaskedTarget* target, int maxLen, char* buffer);

// On a terminal line without cursor positions (target->fd): the mask per character,
// "\b \b" for Backspace and a bell for a key not taken.
void maskedEchoOnTerminal(const MaskedTarget* target, MaskedEvent event, int count);
