// What the video memory needs from a back end that shows it on a real terminal.
#pragma once
#include <cstdint>

#include "platform/screen.h"

// Terminal check and entry (alternate screen, raw mode, restorers). 0 or -1 (no
// terminal that can place text); *rows the window's, at most 50.
int terminalBackendOpen(int* rows);
void terminalBackendClose(void);
// Shows the cells that differ from what the terminal holds; `full` repaints all.
void terminalBackendFlush(const ScreenCell* memory, int rows, int cursorX, int cursorY, bool cursorVisible, bool full);
// The terminal's size now.
void terminalBackendSize(int* cols, int* rows);
// Rows the terminal can give for a wanted row count.
int terminalBackendRowsFor(int wanted);
void terminalBackendBeep(void);
void terminalBackendLoadFont(const uint8_t* glyphs4096);
void terminalBackendRestoreFont(void);
// The terminal test of terminalBackendOpen alone: 0, or -1 with the message set.
int terminalBackendCheck(void);
// Why the last terminalBackendOpen or terminalBackendCheck failed ("" when it did not).
const char* terminalBackendMessage(void);
// Rows a mode of `wanted` rows gets on a terminal of termRows: all of them where it has
// them, 43 for the tall mode where it has 43 to 49, else all the terminal has.
int screenRowsForMode(int wanted, int termRows);
