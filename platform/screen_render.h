// The terminal renderer: turns the video memory into the escape sequences that make a
// terminal show it, sending only the cells that differ from what the terminal already
// shows (a shadow copy). Pure: it writes into a caller's buffer, never to a file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

// How the cells' characters reach the terminal.
enum GlyphEncoding {
  GLYPHS_UTF8,   // the characters themselves
  GLYPHS_ASCII,  // a 7-bit look-alike for every code page 437 glyph outside 0x20-0x7E,
                 // '?' for every cell of another character
};

struct TermRender {
  ScreenCell shown[kScreenMaxRows * kScreenCols];  // what the terminal holds
  bool shownValid;                                 // false: the terminal's contents are unknown
  int termCols, termRows;                          // the terminal's size; cells outside it are not sent
  int posX, posY;                                  // terminal cursor, 1-based; 0 when unknown
  int sgrAttr;                                     // attribute the terminal draws with; -1 when unknown
  int cursorState;                                 // 1 shown, 0 hidden, -1 unknown
  GlyphEncoding encoding;
  bool classicColors;  // bright as bold and blink, for the Linux console
  bool noColor;        // NO_COLOR: plain or reverse video only (noColorAttr)
};

// A frame never needs more than this: a move, a new colour and a 4-byte character with
// two 4-byte marks for every cell stays below it.
inline constexpr size_t kRenderBufferSize = size_t(kScreenMaxRows) * kScreenCols * 48 + 256;

void renderInit(TermRender* r, GlyphEncoding encoding, int termCols, int termRows);
// Forgets what the terminal shows, so the next frame repaints everything.
void renderInvalidate(TermRender* r);

// Appends the sequences for one frame to out (at least kRenderBufferSize bytes) and
// returns their length. `full` clears the terminal first and sends every cell.
size_t renderFrame(TermRender* r, const ScreenCell* memory, int rows, int cursorX, int cursorY, bool cursorVisible,
                   bool full, char* out);

// SGR parameters of a DOS attribute: "3x;4x" with bright colours as 9x / 10x.
// Returns the length written to out (at most 8 bytes, no terminator).
int renderSgrParams(uint8_t attr, char* out);
// The same in the form every ANSI console knows: "0;1;5;3x;4x", bold for a bright
// foreground and blink for a bright background (the Linux console shows it so).
int renderSgrParamsClassic(uint8_t attr, char* out);
// Chooses the classic form for all later frames (false: 9x / 10x).
void renderUseClassicColors(TermRender* r, bool classic);

// NO_COLOR (no-color.org): set and not empty.
bool noColorWanted(void);
// What a cell's colours become without colour: the terminal's own (0x07), or reverse
// video (0x70) where the background is the brighter of the two, as on the bars and
// highlights.
uint8_t noColorAttr(uint8_t attr);
// Chooses plain and reverse video for all later frames: no colour SGR at all.
void renderUseNoColor(TermRender* r, bool noColor);

// The bytes that show one code page 437 glyph; returns their length (1 to 3).
int renderGlyph(uint8_t byte, GlyphEncoding encoding, char out[4]);
// The bytes that show one cell's character and marks (at most 12); in the ASCII
// encoding one byte a cell the character takes.
int renderCellText(const ScreenCell& cell, int cells, GlyphEncoding encoding, char out[12]);
// The encoding the locale calls for.
GlyphEncoding renderEncodingForLocale(void);

// Entering and leaving full screen. `altScreen` is false on a terminal without an
// alternate screen (the Linux console), where leaving clears the screen instead.
// `mouse` asks for mouse reports on the way in and switches them off on the way out.
const char* renderEnterSequence(bool altScreen, bool mouse);
const char* renderLeaveSequence(bool altScreen, bool mouse);
