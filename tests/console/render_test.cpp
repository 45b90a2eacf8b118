/*
 * Checks the exact bytes sent to a terminal for a text screen held as character and attribute
 * pairs. A test changes cells in the frame's memory and draws; renderFrame compares them with what
 * the TermRender state remembers and returns only the difference. Because that state lives on
 * between draws, the first draw of a frame clears and repaints, and tests of small changes draw
 * once before they change anything. Colour parameters, glyph conversion and the enter and leave
 * sequences are checked by direct calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/screen_render.h"

namespace {

// The memory has room for kScreenMaxRows rows whatever the terminal size, so one frame type serves
// 25-row and 50-row modes and cells beyond a smaller terminal.
struct Frame {
  TermRender r;
  std::vector<uint8_t> mem = std::vector<uint8_t>(size_t(kScreenMaxRows) * kScreenCols * 2);
  std::vector<char> out = std::vector<char>(kRenderBufferSize);

  explicit Frame(int cols = 80, int rows = 25, GlyphEncoding e = GLYPHS_UTF8) {
    renderInit(&r, e, cols, rows);
    // Blank cells in 0x07 are the known starting picture; a zeroed memory would have attribute 0
    // and change the colour sequences expected below.
    for (size_t i = 0; i < mem.size(); i += 2) {
      mem[i] = ' ';
      mem[i + 1] = 0x07;
    }
  }
  // Positions count from 1, as in the terminal's own cursor addresses. With 80 columns, (40, 3) is
  // cell 2 * 80 + 39 = 199, at byte 398. Nothing checks the range.
  void set(int x, int y, uint8_t ch, uint8_t attr) {
    size_t at = size_t((y - 1) * kScreenCols + (x - 1)) * 2;
    mem[at] = ch;
    mem[at + 1] = attr;
  }
  // The returned text depends on earlier draws through r, so the order of draws within a test
  // matters. Exactly n bytes are taken, with no terminator expected.
  std::string draw(int rows = 25, int cx = 1, int cy = 1, bool cursor = false, bool full = false) {
    size_t n = renderFrame(&r, mem.data(), rows, cx, cy, cursor, full, out.data());
    EXPECT_LE(n, kRenderBufferSize);
    return std::string(out.data(), n);
  }
};

}  // namespace

TEST(Render, FirstFrameClearsAndSendsEveryCellOfTheWindow) {
  Frame f;
  f.set(1, 1, 'A', 0x1F);
  f.set(80, 25, 'Z', 0x4E);
  std::string s = f.draw();
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << s;
  EXPECT_NE(s.find("\x1b[97;44mA"), std::string::npos);
  EXPECT_NE(s.find("\x1b[93;41mZ"), std::string::npos);
  // No escape sequence contains a space, so this counts cells: 2000 less the A and the Z. Blanks
  // are sent even right after the clear.
  size_t blanks = 0;
  for (char c : s) blanks += c == ' ';
  EXPECT_EQ(blanks, size_t(80 * 25 - 2));
}

TEST(Render, UnchangedScreenSendsNothing) {
  Frame f;
  f.draw();
  EXPECT_EQ(f.draw(), "");
}

TEST(Render, OnlyChangedCellsAreSent) {
  struct Case {
    const char* name;
    // Column, row, character and attribute, in the order set takes them.
    std::vector<std::tuple<int, int, uint8_t, uint8_t>> cells;
    std::string expected;
  } cases[] = {
      {"one cell", {{40, 3, 'Z', 0x4E}}, "\x1b[3;40H\x1b[93;41mZ"},
      // The colours of the last frame (7 on 0) are still set.
      {"a run in one colour needs one move", {{10, 2, 'a', 0x07}, {11, 2, 'b', 0x07}, {12, 2, 'c', 0x07}},
       "\x1b[2;10Habc"},
      {"a gap needs a second move", {{10, 2, 'a', 0x07}, {13, 2, 'b', 0x07}}, "\x1b[2;10Ha\x1b[2;13Hb"},
      {"a colour change inside a run", {{1, 5, 'x', 0x07}, {2, 5, 'y', 0x70}}, "\x1b[5;1Hx\x1b[30;47my"},
      {"after the last column the next row is addressed", {{80, 1, 'e', 0x07}, {1, 2, 's', 0x07}},
       "\x1b[1;80He\x1b[2;1Hs"},
      {"only the attribute changed", {{5, 5, ' ', 0x17}}, "\x1b[5;5H\x1b[37;44m "},
  };
  for (const Case& c : cases) {
    Frame f;
    // Takes the clear and full repaint out of the way, so the next draw holds the case's cells
    // alone.
    f.draw();
    for (auto [x, y, ch, a] : c.cells) f.set(x, y, ch, a);
    EXPECT_EQ(f.draw(), c.expected) << c.name;
    // An empty second draw shows that the first one updated the remembered cells.
    EXPECT_EQ(f.draw(), "") << c.name << ": sent twice";
  }
}

// DOS has blue in bit 0 and red in bit 2, the terminal the reverse, so 0x01 gives 34 and 0x04
// gives 31. The bright bit adds 60, for the background too: 0xE6 is brown on bright yellow,
// 33;103.
TEST(Render, DosColoursInDosOrder) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "37;40"},  {0x1F, "97;44"},  {0x01, "34;40"}, {0x03, "36;40"}, {0x04, "31;40"},
      {0x06, "33;40"},  {0x08, "90;40"},  {0x0E, "93;40"}, {0x0C, "91;40"}, {0x09, "94;40"},
      {0x20, "30;42"},  {0x50, "30;45"},  {0x60, "30;43"}, {0x80, "30;100"}, {0x90, "30;104"},
      {0xC0, "30;101"}, {0xF0, "30;107"}, {0xE6, "33;103"},
  };
  for (const Case& c : cases) {
    char out[16];
    int n = renderSgrParams(c.attr, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.sgr) << std::hex << int(c.attr);
  }
}

TEST(Render, GlyphsAsUtf8) {
  Frame f;
  f.draw();
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0xC9, "\u2554"}, {0x01, "\u263A"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"},
               {0xFE, "\u25A0"}, {0x00, " "},      {0x0D, "\u266A"}, {0x1B, "\u2190"}};
  // One cell is reused, and each byte differs from the one before it, so every draw has a change
  // to send. Bytes below 0x20 must come out as pictures: 0x1B as an arrow, not as an escape.
  for (const auto& c : cases) {
    f.set(1, 1, c.byte, 0x07);
    std::string s = f.draw();
    if (c.byte == 0) {  // a blank is already there; the cell still changed
      EXPECT_EQ(s, "\x1b[1;1H ");
    } else {
      EXPECT_EQ(s, std::string("\x1b[1;1H") + c.utf8) << int(c.byte);
    }
  }
}

TEST(Render, AsciiFallbackNeverSendsControlsOrHighBytes) {
  // An int counter, since a uint8_t would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; b++) {
    char out[4];
    ASSERT_EQ(renderGlyph(uint8_t(b), GLYPHS_ASCII, out), 1);
    EXPECT_GE(uint8_t(out[0]), 0x20) << b;
    EXPECT_LE(uint8_t(out[0]), 0x7E) << b;
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(out[0], char(b));
    }
  }
  const struct {
    uint8_t byte;
    char ascii;
  } cases[] = {{0xC9, '+'}, {0xCD, '='}, {0xBA, '|'}, {0xC4, '-'}, {0xDB, '#'}, {0x82, 'e'},
               {0xAE, '<'}, {0xAF, '>'}, {0xFE, '#'}, {0xFF, ' '}, {0x18, '^'}};
  for (const auto& c : cases) {
    char out[4];
    renderGlyph(c.byte, GLYPHS_ASCII, out);
    EXPECT_EQ(out[0], c.ascii) << int(c.byte);
  }
}

TEST(Render, CursorIsHiddenWhileDrawingAndShownWhereItBelongs) {
  Frame f;
  std::string first = f.draw(25, 10, 4, true);
  // The move takes 7 bytes and the show sequence 6, hence 13.
  EXPECT_EQ(first.substr(first.size() - 13), "\x1b[4;10H\x1b[?25h");
  // Nothing changed and the cursor stays: nothing to send.
  EXPECT_EQ(f.draw(25, 10, 4, true), "");
  // A visible cursor has to be hidden before the cell is drawn, then put back and shown. The two
  // draws after this one change only its position or visibility and send just that.
  f.set(2, 2, 'q', 0x07);
  EXPECT_EQ(f.draw(25, 10, 4, true), "\x1b[?25l\x1b[2;2Hq\x1b[4;10H\x1b[?25h");
  EXPECT_EQ(f.draw(25, 11, 4, true), "\x1b[4;11H");
  EXPECT_EQ(f.draw(25, 11, 4, false), "\x1b[?25l");
}

// Column 71 and row 21 are the first ones outside a 70 by 20 terminal; (70, 20) is the last cell
// inside and must still be sent.
TEST(Render, CellsOutsideTheTerminalAreNotSent) {
  Frame f(70, 20);
  f.set(71, 1, 'X', 0x07);
  f.set(1, 21, 'Y', 0x07);
  f.set(70, 20, 'W', 0x07);
  std::string s = f.draw(25, 75, 22, true);
  EXPECT_EQ(s.find('X'), std::string::npos);
  EXPECT_EQ(s.find('Y'), std::string::npos);
  EXPECT_NE(s.find('W'), std::string::npos);
  EXPECT_EQ(s.find("\x1b[?25h"), std::string::npos);  // the cursor is off the terminal
}

TEST(Render, RowsBelowTheModeAreNotSent) {
  // The terminal has 50 rows but the drawn mode only 25, so row 26 is memory outside the picture.
  Frame f(80, 50);
  f.set(1, 26, 'Y', 0x07);
  std::string s = f.draw(25);
  EXPECT_EQ(s.find('Y'), std::string::npos);
}

TEST(Render, FullRepaintAfterInvalidate) {
  Frame f;
  f.draw();
  renderInvalidate(&f.r);
  std::string s = f.draw();
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_GE(s.size(), size_t(80 * 25));
  // A full frame repaints everything too; the cursor is known to be hidden already.
  std::string again = f.draw(25, 1, 1, false, true);
  // The opening clear is 4 + 3 + 4 = 11 bytes. After an invalidate the cursor's state is unknown,
  // so a hide follows it; the forced repaint leaves that out and is otherwise equal.
  EXPECT_EQ("\x1b[0m\x1b[H\x1b[2J\x1b[?25l" + again.substr(11), s);
}

TEST(Render, WorstFrameFitsTheBuffer) {
  Frame f(80, 50);
  for (int y = 1; y <= 50; y++)
    for (int x = 1; x <= 80; x++) f.set(x, y, 0xC9, uint8_t((x * 7 + y) & 0xFF));
  // The attribute moves by 7 from one column to the next, so no neighbours share colours and each
  // cell needs its own colour sequence besides a 3-byte glyph.
  std::string s = f.draw(50, 80, 50, true);
  EXPECT_LE(s.size(), kRenderBufferSize);
  EXPECT_GT(s.size(), size_t(80 * 50 * 3));
}

TEST(Render, EnterAndLeaveSequences) {
  EXPECT_STREQ(renderLeaveSequence(true), "\x1b[0m\x1b[?25h\x1b[?1049l");
  EXPECT_EQ(std::string(renderEnterSequence(true)).rfind("\x1b[?1049h", 0), 0u);
  // Without an alternate screen the drawing is wiped, the colours reset, the cursor shown.
  std::string vt = renderLeaveSequence(false);
  EXPECT_NE(vt.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(vt.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(vt.find("1049"), std::string::npos);
}
