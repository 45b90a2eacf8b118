// Speaker and font on a Linux virtual console; the bell and a no-op elsewhere.
#pragma once
#include <cstdint>

// True when fd is a Linux virtual console in text mode (KDGETMODE answers KD_TEXT).
// Safe on any descriptor: elsewhere the ioctl fails and nothing changes.
bool vtIsTextConsole(int fd);

// The tone of the PC speaker: on a virtual console KDMKTONE, elsewhere (or when the
// console refuses) the terminal bell written to fd.
void vtBeep(int fd, bool isConsole, int hz, int ms);
// KDMKTONE's argument: the length in ms in the high half, the timer divisor in the low.
unsigned long vtToneArgument(int hz, int ms);

// Loads 256 glyphs of 8 x 16 (16 bytes each, top row first) after saving the font and
// its Unicode map that were active, and maps the code page 437 characters onto the new
// glyphs. 0, or -1 when fd is not a console or the console refused (nothing changed).
int vtLoadFont(int fd, const uint8_t* glyphs4096);
// Puts the saved font and map back and forgets ours; nothing when none was saved.
// Async-signal-safe (ioctl only), so it runs from the restorers too. Idempotent.
void vtRestoreFont(int fd);
// The same for a suspend: ours is kept, and vtReloadFont loads it again on resume.
void vtSuspendFont(int fd);
void vtReloadFont(int fd);
bool vtFontLoaded(void);

// Glyphs in the layout KDFONTOP takes: 32 bytes per glyph, the 16 rows then zeros.
void vtExpandGlyphs(const uint8_t* glyphs4096, uint8_t* out8192);
