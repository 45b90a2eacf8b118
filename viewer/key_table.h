// The viewer's keys: one table of key, condition, handler and help row, and the loop
// that reads a key, finds its row and does what the handler asks for afterwards.
// Records: reads gViewer and gDocument's header flags; writes gViewer.savedTop, the
// rest through the handlers.
#pragma once
#include <cstdint>

#include "viewer/commands/help.h"

// What the loop does after a handler: read the next key, redraw the text rows first
// (drawPage), or end (Esc, after the exit sequence).
enum KeyResult : int {
  KEY_NEXT = 0,
  KEY_REDRAW = 1,
  KEY_QUIT = -1,
};

// When a row applies, from the header's flags; a row that does not apply is a key
// that does nothing.
enum KeyCondition : uint8_t {
  KEY_ALWAYS,
  KEY_WITH_PRINT,  // only with DOC_PRINT
  KEY_NO_FONT,     // not with DOC_FONT (a loaded font fixes the screen mode)
};

// A handler changes the state (and may own the screen until it returns) and says what
// the loop does next.
using KeyHandler = KeyResult (*)(void);

struct KeyBinding {
  uint16_t key;  // scan code x 256 + character code, compared whole
  KeyCondition condition;
  KeyHandler handler;
  HelpRow help;  // the key's row on the help screen, or none
};

// The row for a key under the given header flags, or nullptr (the key does nothing).
const KeyBinding* findKeyBinding(uint16_t key, uint8_t flags);
// One key as the loop handles it (drawing included). Returns 1 after Esc's exit
// sequence, else 0.
int dispatchKey(uint16_t key);
// Redraws, then reads and dispatches keys until Esc; Esc runs the exit sequence first.
void runKeyLoop(void);
