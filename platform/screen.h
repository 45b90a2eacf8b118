// Full-screen console: a video memory of 80 x 50 cells (a Unicode character and an
// attribute byte = background x 16 + foreground) with a current row count, a cursor and
// its visibility. All drawing works on that memory; a back end shows it.
#pragma once
#include <cstdint>

#include "platform/cp437.h"

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenMaxRows = 50;

// How a cell takes part in a character two cells wide.
enum CellPart : uint8_t {
  CELL_SINGLE = 0,  // a character of one cell (or none: ch 0 shows as a blank)
  CELL_LEAD = 1,    // the left half of a wide character
  CELL_TRAIL = 2,   // its right half: shows nothing of its own
};
// Enough for the marks that real text stacks on one letter (a nukta, a vowel sign and
// a nasal sign in Devanagari; two vowel and tone marks in Thai; Arabic's shadda and
// vowels); any further ones are not shown.
inline constexpr int kCellMarks = 4;

// One screen cell. A code page 437 byte lands here as its Unicode character, so one
// drawing path serves both kinds of document. Every byte of the record is defined (the
// renderer compares cells as memory).
struct ScreenCell {
  uint32_t ch;                 // Unicode scalar value; 0 for nothing
  uint32_t marks[kCellMarks];  // combining marks drawn on ch, 0 for none
  uint8_t attr;
  uint8_t part;  // CellPart
  uint8_t spare[2];
};
static_assert(sizeof(ScreenCell) == 24);

// A cell of one code page 437 glyph.
inline ScreenCell cp437Cell(uint8_t byte, uint8_t attr) {
  return ScreenCell{kCp437ToUnicode[byte], {}, attr, 0, {0, 0}};
}
// A cell of one Unicode character of one cell.
inline ScreenCell unicodeCell(uint32_t ch, uint8_t attr) { return ScreenCell{ch, {}, attr, 0, {0, 0}}; }
// The code page 437 byte a cell shows ('?' for a character the code page lacks, 0 for
// nothing), for the tests and whatever compares glyphs.
uint8_t cellCp437(const ScreenCell& c);

enum ScreenBackendKind { SCREEN_TERMINAL, SCREEN_HEADLESS };

// The smallest terminal the full screen accepts.
inline constexpr int kScreenMinCols = 80;
inline constexpr int kScreenMinRows = 20;
// The rows of the normal text mode.
inline constexpr int kScreenNormalRows = 25;

// Enters full-screen mode: -1 (the terminal untouched) where standard output is no
// terminal that can place text. A window narrower than 80 columns or shorter than 20
// rows opens too, laid out for 25 rows where it is shorter than 20: the program asks
// for a larger window (screenTerminalSize tells) before it shows a page.
// headlessRows is the row count of the headless back end (25, 43 or 50).
int screenOpen(ScreenBackendKind kind, int headlessRows);
// Leaves full-screen mode; the terminal is as it was before screenOpen. Idempotent.
void screenClose(void);
bool screenIsOpen(void);
// Why the last screenOpen gave -1 (the terminal's size, or no terminal), as one line
// without line breaks for the caller to print once the terminal is plain again; "" when
// it did not fail.
const char* screenOpenMessage(void);
// The terminal test of screenOpen on its own, for a program that wants to know before
// it asks anything: 0 when standard output is a terminal that can place text (not
// TERM=dumb), else -1 with the reason in screenOpenMessage. Changes nothing.
int screenCheckTerminal(void);

// Bottom row of the text window (25, 43 or 50, or what the terminal has).
int screenRows(void);
// Text mode: 0 the normal mode (25 rows where the terminal has them), 1 the tall mode
// (50 where the terminal has them, else 43, else what it has). Clears the screen.
void screenSetTextMode(int tall);
// The rows screenSetTextMode(tall) would give now; changes nothing.
int screenRowsForTextMode(int tall);
// The text mode of the window's own rows (1 to 50), as at start. Clears the screen.
void screenSetRows(int rows);

void screenSetColors(int foreground, int background);
void screenClear(void);  // whole window, current colours, cursor to (1, 1)
void screenGotoXY(int x, int y);
int screenWhereX(void);
int screenWhereY(void);
// How screenPutText reads its texts: code page 437 bytes (the default) or UTF-8, as the
// program's texts are stored.
void screenSetTextUtf8(bool utf8);
bool screenTextUtf8(void);
// Writes a text at the cursor in the current colours; the cursor advances by each
// character's cells and wraps. A wide character that would straddle the right edge
// leaves a blank there and starts the next row.
void screenPutText(const char* text);
// Cells a text takes as screenPutText writes it.
int screenTextCells(const char* text);
// Character under the cursor (as code page 437).
uint8_t screenCharAtCursor(void);
// Rectangle copies, 1-based inclusive; the buffer holds cells row by row.
void screenGetRect(int left, int top, int right, int bottom, ScreenCell* buffer);
void screenPutRect(int left, int top, int right, int bottom, const ScreenCell* buffer);
void screenSetCursorVisible(bool visible);
bool screenCursorVisible(void);

// Sends what changed to the back end now: done by the program before it waits for a
// key, and by a command before a long scan, so that the message it wrote is seen
// meanwhile.
void screenRefresh(void);
// Repaints everything (after a resume or a resize; see readKeyEvent).
void screenRedrawAll(void);
// The terminal's columns and rows now (the headless back end: 80 x its rows).
void screenTerminalSize(int* cols, int* rows);
// Tests: the rows the headless terminal reports from now on, as a resize leaves them
// before the program hears of it.
void screenSetHeadlessTerminalRows(int rows);

// Video memory for tests: 80 x 50 cells, row-major.
const ScreenCell* screenMemory(void);
// The glyph of a cell as code page 437 (cellCp437), its character and its attribute.
uint8_t screenCharAt(int x, int y);
uint32_t screenCodeAt(int x, int y);
uint8_t screenAttrAt(int x, int y);
const ScreenCell* screenCellAt(int x, int y);

// NO_COLOR set and not empty: the screen shows no colour, only the terminal's own
// colours and reverse video (where a cell's background is the brighter colour).
bool screenWithoutColor(void);

// Speaker: 900 Hz for 100 ms (a bell; the real tone on a Linux virtual console).
void screenBeep(void);
// Beeps since the program started, the headless back end's included (for tests).
int screenBeepCount(void);
// Document font: 256 glyphs of 8 x 16 on a Linux virtual console; no-op elsewhere.
void screenLoadFont(const uint8_t* glyphs4096);
void screenRestoreFont(void);
