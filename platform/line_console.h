// Line mode console: plain text on standard output for VRN, VRN_AUTH and the viewer
// before its first page and after its exit. The column of the current line is tracked,
// so "go to column c" works on a terminal and in redirected output alike.
#pragma once
#include <cstdint>

#include "platform/masked_input.h"

// Writes bytes in code page 437 (a mask 0xFE, a stored name): shown as Unicode where
// the locale is UTF-8, as the bytes themselves otherwise. '\n' and '\r' move the
// tracked position. Other control bytes (also 0x80-0x9F, controls to an 8-bit terminal)
// never reach the terminal raw: they are shown as their glyphs (UTF-8) or as "?".
void conWrite(const char* text);
// Texts written after this are UTF-8 (a UTF-8 document's interface texts): a character
// code page 437 has is written as above, any other as itself where the locale is
// UTF-8, else as '?' in each of its cells.
void conSetTextUtf8(bool utf8);
void conWriteBytes(const char* data, int n);
void conPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void conFlush(void);
// Between conHoldOutput(true) and conHoldOutput(false), output that is not a terminal
// is sent in pieces of up to 4096 bytes instead of one write per call (the bytes stay
// the same); a terminal still gets each call's output at once. What is held goes out
// also at exit and on a fatal signal.
void conHoldOutput(bool hold);

// 1-based column of the cursor on the current line, and a row counter (1 + the line
// breaks printed so far; only the current row can be addressed).
int conWhereX(void);
int conWhereY(void);
// Moves to column x of the current row: a cursor movement sequence on a terminal,
// blanks forward or a carriage return and the line's text back elsewhere. A row other
// than the current one is taken as the current one.
void conGotoXY(int x, int y);

// Cursor visibility, on a terminal only; every way out of the program shows it again.
void conHideCursor(void);
void conShowCursor(void);

// Colours as SGR sequences on a terminal only (DOS colour numbers 0-15).
void conSetColors(int foreground, int background);
void conResetColors(void);

// A masked line's echo here (readMaskedInput): before each key a blank at the next
// character's column with the cursor on it, the mask in place of each character.
void conMaskedEcho(const MaskedTarget* target, MaskedEvent event, int count);

// Suspend hooks for line mode (termSetSuspendHooks): the shell gets a visible cursor
// while the program is stopped, and the program its own state back. Async-signal-safe.
void conSuspend(void);
void conResume(void);

// Forgets the tracked line and looks at standard output again (after it was
// redirected, as tests do).
void conReset(void);
