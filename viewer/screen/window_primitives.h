// Text-mode window primitives of the viewer: 1-based columns and rows, console colour
// numbers, attribute = background x 16 + foreground (8 bits).
// Records: reads gViewer (rows, colours) and gLanguage for the alert; borrows
// gScratch.screenSave.
#pragma once
#include <cstdint>

// The attribute byte of a foreground on a background.
inline uint8_t attrOf(int foreground, int background) { return uint8_t(background * 16 + foreground); }

// Sets count bytes to zero; a count of 0 or less does nothing.
void zeroFill(void* buffer, int count);

void beep(void);
void putTextAt(int column, int row, const char* text, int foreground, int background);
void putTextCentered(int row, const char* text, int foreground, int background);
void fillArea(int left, int top, int right, int bottom, uint8_t character, int foreground, int background);
void drawFrameBox(int left, int top, int right, int bottom, int frameForeground, int background, int shadow);
// printerErrorMessage on the status row with a beep; waits for a key, restores the row.
void bottomAlert(void);
