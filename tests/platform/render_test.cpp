#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen_render.h"

namespace {

struct Frame {
  TermRender r;
  std::vector<ScreenCell> mem = std::vector<ScreenCell>(size_t(kScreenMaxRows) * kScreenCols);
  std::vector<char> out = std::vector<char>(kRenderBufferSize);

  explicit Frame(int cols = 80, int rows = 25, GlyphEncoding e = GLYPHS_UTF8) {
    renderInit(&r, e, cols, rows);
    for (ScreenCell& c : mem) c = cp437Cell(' ', 0x07);
  }
  void set(int x, int y, uint8_t ch, uint8_t attr) {
    mem[size_t((y - 1) * kScreenCols + (x - 1))] = cp437Cell(ch, attr);
  }
  ScreenCell& cell(int x, int y) { return mem[size_t((y - 1) * kScreenCols + (x - 1))]; }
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
  // Rows that end blank end with an erase instead: the first and the 23 empty ones.
  // The last ends with Z, so its blanks are sent.
  size_t blanks = 0, erased = 0;
  for (char c : s) blanks += c == ' ';
  for (size_t at = s.find("\x1b[K"); at != std::string::npos; at = s.find("\x1b[K", at + 1)) erased++;
  EXPECT_EQ(blanks, size_t(79));
  EXPECT_EQ(erased, size_t(24));
}

TEST(Render, UnchangedScreenSendsNothing) {
  Frame f;
  f.draw();
  EXPECT_EQ(f.draw(), "");
}

TEST(Render, OnlyChangedCellsAreSent) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, uint8_t, uint8_t>> cells;
    std::string expected;
  } cases[] = {
      {"one cell", {{40, 3, 'Z', 0x4E}}, "\x1b[3;40H\x1b[93;41mZ"},
      // The colours of the last frame (7 on 0) are still set.
      {"a run in one colour needs one move",
       {{10, 2, 'a', 0x07}, {11, 2, 'b', 0x07}, {12, 2, 'c', 0x07}},
       "\x1b[2;10Habc"},
      {"a gap needs a second move", {{10, 2, 'a', 0x07}, {13, 2, 'b', 0x07}}, "\x1b[2;10Ha\x1b[2;13Hb"},
      {"a colour change inside a run", {{1, 5, 'x', 0x07}, {2, 5, 'y', 0x70}}, "\x1b[5;1Hx\x1b[30;47my"},
      {"after the last column the next row is addressed",
       {{80, 1, 'e', 0x07}, {1, 2, 's', 0x07}},
       "\x1b[1;80He\x1b[2;1Hs"},
      {"only the attribute changed", {{5, 5, ' ', 0x17}}, "\x1b[5;5H\x1b[37;44m "},
      {"a dark foreground after a bright one ends the bold",
       {{1, 1, 'B', 0x0F}, {2, 1, 'd', 0x07}},
       "\x1b[1;1H\x1b[97;40mB\x1b[22;37;40md"},
  };
  for (const Case& c : cases) {
    Frame f;
    f.draw();
    for (auto [x, y, ch, a] : c.cells) f.set(x, y, ch, a);
    EXPECT_EQ(f.draw(), c.expected) << c.name;
    EXPECT_EQ(f.draw(), "") << c.name << ": sent twice";
  }
}

TEST(Render, DosColoursInDosOrder) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "37;40"}, {0x1F, "97;44"},  {0x01, "34;40"},  {0x03, "36;40"},  {0x04, "31;40"},  {0x06, "33;40"},
      {0x08, "90;40"}, {0x0E, "93;40"},  {0x0C, "91;40"},  {0x09, "94;40"},  {0x20, "30;42"},  {0x50, "30;45"},
      {0x60, "30;43"}, {0x80, "30;100"}, {0x90, "30;104"}, {0xC0, "30;101"}, {0xF0, "30;107"}, {0xE6, "33;103"},
  };
  for (const Case& c : cases) {
    char out[16];
    int n = renderSgrParams(c.attr, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.sgr) << std::hex << int(c.attr);
  }
}

TEST(Render, ClassicColoursForTheLinuxConsole) {
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {{0x07, "0;37;40"}, {0x1F, "0;1;37;44"}, {0xC1, "0;5;34;41"}, {0xFE, "0;1;5;33;47"}};
  for (const auto& c : cases) {
    char out[24];
    int n = renderSgrParamsClassic(c.attr, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.sgr) << std::hex << int(c.attr);
  }
  Frame f;
  renderUseClassicColors(&f.r, true);
  f.set(1, 1, 'B', 0x1F);
  f.set(2, 1, 'd', 0x17);
  std::string s = f.draw();
  EXPECT_NE(s.find("\x1b[0;1;37;44mB\x1b[0;37;44md"), std::string::npos);
}

TEST(Render, GlyphsAsUtf8) {
  Frame f;
  f.set(80, 1, 'x', 0x07);  // the cell is not part of the row's trailing blanks
  f.draw();
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0xC9, "\u2554"}, {0x01, "\u263A"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"},
               {0xFE, "\u25A0"}, {0x00, " "},      {0x0D, "\u266A"}, {0x1B, "\u2190"}};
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
  EXPECT_EQ(first.substr(first.size() - 13), "\x1b[4;10H\x1b[?25h");
  // Nothing changed and the cursor stays: nothing to send.
  EXPECT_EQ(f.draw(25, 10, 4, true), "");
  f.set(2, 2, 'q', 0x07);
  EXPECT_EQ(f.draw(25, 10, 4, true), "\x1b[?25l\x1b[2;2Hq\x1b[4;10H\x1b[?25h");
  EXPECT_EQ(f.draw(25, 11, 4, true), "\x1b[4;11H");
  EXPECT_EQ(f.draw(25, 11, 4, false), "\x1b[?25l");
}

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
  Frame f(80, 50);
  f.set(1, 26, 'Y', 0x07);
  std::string s = f.draw(25);
  EXPECT_EQ(s.find('Y'), std::string::npos);
}

TEST(Render, FullRepaintAfterInvalidate) {
  Frame f;
  for (int y = 1; y <= 25; y++)
    for (int x = 1; x <= 80; x++) f.set(x, y, 'a', 0x07);
  f.draw();
  renderInvalidate(&f.r);
  std::string s = f.draw();
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_GE(s.size(), size_t(80 * 25));
  // A full frame repaints everything too; the cursor is known to be hidden already.
  std::string again = f.draw(25, 1, 1, false, true);
  EXPECT_EQ("\x1b[0m\x1b[H\x1b[2J\x1b[?25l" + again.substr(11), s);
}

TEST(Render, WorstFrameFitsTheBuffer) {
  Frame f(80, 50);
  for (int y = 1; y <= 50; y++)
    for (int x = 1; x <= 80; x++) f.set(x, y, 0xC9, uint8_t((x * 7 + y) & 0xFF));
  std::string s = f.draw(50, 80, 50, true);
  EXPECT_LE(s.size(), kRenderBufferSize);
  EXPECT_GT(s.size(), size_t(80 * 50 * 3));
}

TEST(Render, WorstClassicFrameFitsTheBuffer) {
  // Every second cell changes, each with the longest colours and glyph there are.
  Frame f(80, 50);
  renderUseClassicColors(&f.r, true);
  f.draw(50);
  for (int y = 1; y <= 50; y++)
    for (int x = 1; x <= 80; x += 2) f.set(x, y, 0xC9, uint8_t((x / 2 + y) % 2 ? 0xFF : 0x88));
  std::string s = f.draw(50, 80, 50, true);
  EXPECT_LE(s.size(), kRenderBufferSize);
  EXPECT_GT(s.size(), size_t(2000 * 20));
}

// A row's trailing blanks are erased in their own colour, never sent as blanks, so a
// terminal selection holds no padding; and only when some of them changed.
TEST(Render, TrailingBlanksOfARowAreErased) {
  Frame f;
  f.draw();
  for (int x = 1; x <= 80; x++) f.set(x, 3, x <= 5 ? uint8_t("hello"[x - 1]) : ' ', 0x1E);
  EXPECT_EQ(f.draw(), "\x1b[3;1H\x1b[93;44mhello\x1b[K");
  f.set(3, 3, 'L', 0x1E);
  EXPECT_EQ(f.draw(), "\x1b[3;3HL") << "the erased run did not change";
  f.set(5, 3, ' ', 0x1E);
  EXPECT_EQ(f.draw(), "\x1b[3;5H\x1b[K") << "a longer run is erased from its start";
  // A blank row of another colour is one erase; a row ending in a character has none.
  for (int x = 1; x <= 80; x++) f.set(x, 4, ' ', 0x40);
  f.set(80, 5, 'z', 0x07);
  std::string s = f.draw();
  EXPECT_EQ(s, "\x1b[4;1H\x1b[22;30;41m\x1b[K\x1b[5;80H\x1b[37;40mz");
}

// Wider than 80 columns the cells beyond the text window stay plain: the run is erased
// by count, not to the end of the terminal's line.
TEST(Render, TrailingBlanksOnAWideTerminalAreErasedByCount) {
  Frame f(132, 43);
  f.draw();
  for (int x = 1; x <= 80; x++) f.set(x, 2, x == 1 ? 'a' : ' ', 0x17);
  EXPECT_EQ(f.draw(), "\x1b[2;1H\x1b[37;44ma\x1b[79X");
}

TEST(Render, EnterAndLeaveSequences) {
  EXPECT_STREQ(renderLeaveSequence(true, false), "\x18\x1b[0m\x1b[?25h\x1b[?1049l");
  EXPECT_EQ(std::string(renderEnterSequence(true, false)).rfind("\x1b[?1049h", 0), 0u);
  // Without an alternate screen the drawing is wiped, the colours reset, the cursor shown.
  std::string vt = renderLeaveSequence(false, false);
  EXPECT_NE(vt.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(vt.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(vt.find("1049"), std::string::npos);
  // With mouse reports: asked for (button events, SGR form) on the way in and switched
  // off on every way out, also without an alternate screen.
  EXPECT_NE(std::string(renderEnterSequence(true, true)).find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
  EXPECT_NE(std::string(renderEnterSequence(false, true)).find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
  EXPECT_NE(std::string(renderLeaveSequence(true, true)).find("\x1b[?1006l\x1b[?1000l"), std::string::npos);
  EXPECT_NE(std::string(renderLeaveSequence(false, true)).find("\x1b[?1006l\x1b[?1000l"), std::string::npos);
  EXPECT_EQ(std::string(renderEnterSequence(true, false)).find("1000"), std::string::npos);
}

namespace {

// Rows of distinct text, as a page of a document shows them.
void fillRow(Frame& f, int y, int tag, uint8_t attr = 0x07) {
  char text[81];
  snprintf(text, sizeof text, "line %04d %s", tag, std::string(size_t(tag % 50), char('a' + tag % 26)).c_str());
  for (int x = 1; x <= 80; x++) f.set(x, y, uint8_t(size_t(x - 1) < strlen(text) ? text[x - 1] : ' '), attr);
}

std::string rowText(Frame& f, int y) {
  std::string s;
  for (int x = 1; x <= 80; x++) s += char(cellCp437(f.mem[size_t((y - 1) * 80 + x - 1)]));
  return s;
}

}  // namespace

TEST(Render, LinesMovedUpAreScrolledByTheTerminal) {
  Frame f;
  for (int y = 1; y <= 25; y++) fillRow(f, y, y);
  f.draw();
  for (int y = 2; y <= 23; y++) fillRow(f, y, y + 1);  // rows 2-24 hold the text
  fillRow(f, 24, 100);
  std::string want = "\x1b[0m\x1b[2;24r\x1b[24;1H\n\x1b[r\x1b[24;1H\x1b[37;40mline 0100\x1b[K";
  EXPECT_EQ(f.draw(), want);
  EXPECT_EQ(f.draw(), "");
}

TEST(Render, LinesMovedDownAreScrolledByTheTerminal) {
  Frame f;
  for (int y = 1; y <= 25; y++) fillRow(f, y, y);
  f.draw();
  for (int y = 24; y >= 3; y--) fillRow(f, y, y - 1);
  fillRow(f, 2, 200);
  std::string want = "\x1b[0m\x1b[2;24r\x1b[2;1H\x1bM\x1b[r\x1b[2;1H\x1b[37;40mline 0200\x1b[K";
  EXPECT_EQ(f.draw(), want);
  EXPECT_EQ(f.draw(), "");
}

TEST(Render, FewChangedRowsAreNotScrolled) {
  Frame f;
  for (int y = 1; y <= 25; y++) fillRow(f, y, y);
  f.draw();
  fillRow(f, 10, 11);  // row 10 now shows what row 11 shows: a copy, not a move
  std::string s = f.draw();
  EXPECT_EQ(s.find("r\x1b"), std::string::npos) << s;
}

namespace {

// Just enough of a terminal to replay what the renderer sends: cursor addressing,
// colours, erase, scrolling regions, line feed and reverse index, text in UTF-8.
struct MiniTerminal {
  struct Cell {
    uint32_t ch = ' ';
    int fg = -1, bg = -1;
  };
  int cols, rows;
  std::vector<Cell> cells;
  int x = 1, y = 1, top = 1, bottom, fg = -1, bg = -1;
  bool wrapPending = false;

  MiniTerminal(int c, int r) : cols(c), rows(r), cells(size_t(c * r)), bottom(r) {}
  Cell& at(int cx, int cy) { return cells[size_t((cy - 1) * cols + cx - 1)]; }
  void scrollUp() {
    for (int r = top; r < bottom; r++)
      for (int c = 1; c <= cols; c++) at(c, r) = at(c, r + 1);
    for (int c = 1; c <= cols; c++) at(c, bottom) = Cell{' ', -1, bg};
  }
  void scrollDown() {
    for (int r = bottom; r > top; r--)
      for (int c = 1; c <= cols; c++) at(c, r) = at(c, r - 1);
    for (int c = 1; c <= cols; c++) at(c, top) = Cell{' ', -1, bg};
  }
  void sgr(const std::vector<int>& ps) {
    for (int v : ps) {
      if (v == 0) fg = bg = -1;
      else if (v >= 30 && v <= 37) fg = v - 30;
      else if (v >= 90 && v <= 97) fg = v - 90 + 8;
      else if (v >= 40 && v <= 47) bg = v - 40;
      else if (v >= 100 && v <= 107) bg = v - 100 + 8;
    }
  }
  void feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      uint8_t c = uint8_t(s[i]);
      if (c == 0x1b && i + 1 < s.size() && s[i + 1] == 'M') {
        if (y == top) scrollDown();
        else if (y > 1) y--;
        wrapPending = false;
        i += 2;
      } else if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
        size_t j = i + 2;
        bool priv = j < s.size() && s[j] == '?';
        if (priv) j++;
        std::vector<int> ps;
        int v = -1;
        for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); j++) {
          if (s[j] == ';') {
            ps.push_back(v < 0 ? 0 : v);
            v = -1;
          } else {
            v = (v < 0 ? 0 : v * 10) + (s[j] - '0');
          }
        }
        if (v >= 0) ps.push_back(v);
        char f = s[j];
        if (!priv && f == 'H') {
          y = ps.size() > 0 && ps[0] ? ps[0] : 1;
          x = ps.size() > 1 && ps[1] ? ps[1] : 1;
        } else if (!priv && f == 'J') {
          for (Cell& cell : cells) cell = Cell{' ', -1, bg};
        } else if (!priv && f == 'm') {
          sgr(ps.empty() ? std::vector<int>{0} : ps);
        } else if (!priv && (f == 'K' || f == 'X')) {  // erase to the row's end, or n cells
          int last = f == 'K' ? cols : x + (ps.empty() || ps[0] == 0 ? 1 : ps[0]) - 1;
          for (int c = x; c <= last && c <= cols; c++) at(c, y) = Cell{' ', fg, bg};
        } else if (!priv && f == 'r') {
          top = ps.size() > 0 && ps[0] ? ps[0] : 1;
          bottom = ps.size() > 1 && ps[1] ? ps[1] : rows;
          x = y = 1;
        }
        wrapPending = false;
        i = j + 1;
      } else if (c == '\n') {
        if (y == bottom) scrollUp();
        else if (y < rows) y++;
        wrapPending = false;
        i++;
      } else if (c < 0x20) {
        i++;
      } else {
        uint32_t cp;
        int n = decodeUtf8(reinterpret_cast<const uint8_t*>(s.data() + i), s.size() - i, &cp);
        ASSERT_GT(n, 0);
        i += size_t(n);
        if (wrapPending) {  // the renderer must never rely on this
          x = 1;
          if (y == bottom) scrollUp();
          else y++;
          wrapPending = false;
        }
        at(x, y) = Cell{cp, fg, bg};
        if (x < cols) x++;
        else wrapPending = true;
      }
    }
  }
};

}  // namespace

TEST(Render, ReplayedFramesAlwaysShowTheMemory) {
  // Random pages, line moves, edits and colours; after each frame a terminal that
  // obeys what was sent must hold exactly the video memory.
  const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  uint32_t seed = 12345;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  Frame f;
  MiniTerminal term(80, 25);
  int tag = 0;
  for (int y = 1; y <= 25; y++) fillRow(f, y, ++tag);
  for (int frame = 0; frame < 400; frame++) {
    switch (rnd(5)) {
      case 0: {  // the text rows move up by a few lines
        int d = 1 + int(rnd(3));
        for (int y = 2; y <= 24 - d; y++)
          memcpy(&f.mem[size_t((y - 1) * 80)], &f.mem[size_t((y - 1 + d) * 80)], 80 * sizeof(ScreenCell));
        for (int y = 25 - d; y <= 24; y++) fillRow(f, y, ++tag, uint8_t(rnd(256)));
        break;
      }
      case 1: {  // or down
        int d = 1 + int(rnd(3));
        for (int y = 24; y >= 2 + d; y--)
          memcpy(&f.mem[size_t((y - 1) * 80)], &f.mem[size_t((y - 1 - d) * 80)], 80 * sizeof(ScreenCell));
        for (int y = 2; y < 2 + d; y++) fillRow(f, y, ++tag, uint8_t(rnd(256)));
        break;
      }
      case 2:  // a few cells
        for (int i = 0; i < 5; i++) f.set(1 + int(rnd(80)), 1 + int(rnd(25)), uint8_t(rnd(256)), uint8_t(rnd(256)));
        break;
      case 3:  // a new page
        for (int y = 2; y <= 24; y++) fillRow(f, y, ++tag, 0x1F);
        break;
      default:  // the status row
        fillRow(f, 25, ++tag, 0x30);
        break;
    }
    term.feed(f.draw(25, 1 + int(rnd(80)), 1 + int(rnd(25)), rnd(2) == 0, frame == 0));
    for (int y = 1; y <= 25; y++)
      for (int x = 1; x <= 80; x++) {
        const ScreenCell& m = f.cell(x, y);
        uint8_t attr = m.attr;
        const MiniTerminal::Cell& c = term.at(x, y);
        ASSERT_EQ(c.ch, m.ch ? m.ch : uint32_t(' ')) << "frame " << frame << " at " << x << "," << y;
        ASSERT_EQ(c.fg, (attr & 8) + kAnsi[attr & 7]) << "frame " << frame << " at " << x << "," << y;
        ASSERT_EQ(c.bg, ((attr >> 4) & 8) + kAnsi[(attr >> 4) & 7]) << "frame " << frame << " at " << x << "," << y;
      }
  }
}

namespace {

void setWide(Frame& f, int x, int y, uint32_t ch, uint8_t attr) {
  f.cell(x, y) = unicodeCell(ch, attr);
  f.cell(x, y).part = CELL_LEAD;
  f.cell(x + 1, y) = unicodeCell(0, attr);
  f.cell(x + 1, y).part = CELL_TRAIL;
}

}  // namespace

TEST(Render, AWideCharacterIsSentOnceAndTheNextCellPlacedAfresh) {
  Frame f;
  f.draw();
  setWide(f, 10, 3, 0x65E5, 0x07);  // 日
  f.set(12, 3, 'x', 0x07);
  std::string s = f.draw();
  EXPECT_NE(s.find("\x1b[3;10H\xE6\x97\xA5\x1b[3;12Hx"), std::string::npos) << s;
  // A mark goes out with its base.
  f.cell(20, 3) = unicodeCell('e', 0x07);
  f.cell(20, 3).marks[0] = 0x301;
  s = f.draw();
  EXPECT_NE(s.find("e\xCC\x81"), std::string::npos) << s;
}

TEST(Render, HalfAWideCharacterShowsAsABlank) {
  Frame f;
  f.draw();
  setWide(f, 10, 3, 0x65E5, 0x07);
  f.set(10, 3, 'a', 0x07);  // its left half overwritten
  std::string s = f.draw();
  EXPECT_EQ(s.find("\xE6\x97\xA5"), std::string::npos) << s;
  EXPECT_NE(s.find("a "), std::string::npos) << s;
}

TEST(Render, WithoutUtf8EveryCellOfAnotherScriptIsAQuestionMark) {
  Frame f(80, 25, GLYPHS_ASCII);
  f.draw();
  setWide(f, 10, 3, 0x65E5, 0x07);
  f.cell(12, 3) = unicodeCell(0x0416, 0x07);  // Ж
  f.set(13, 3, 0xC9, 0x07);                   // a code page 437 corner keeps its look-alike
  f.set(14, 3, 'z', 0x07);
  std::string s = f.draw();
  EXPECT_NE(s.find("??"), std::string::npos) << s;
  EXPECT_NE(s.find("?+z"), std::string::npos) << s;
  for (char c : s) EXPECT_LT(uint8_t(c), 0x80) << s;
}

// NO_COLOR: each cell the terminal's own colours, or reverse video where its background
// is the brighter colour (the bars, the highlights); never a colour SGR.
TEST(Render, WithoutColourOnlyPlainAndReverseVideo) {
  const struct {
    uint8_t attr, shown;
  } cases[] = {{0x17, 0x07}, {0x30, 0x70}, {0x70, 0x70}, {0x07, 0x07}, {0x00, 0x07}, {0x4E, 0x07},
               {0x1F, 0x07}, {0x3B, 0x07}, {0x74, 0x70}, {0x8F, 0x07}, {0xF0, 0x70}, {0x08, 0x07}};
  for (const auto& c : cases) EXPECT_EQ(noColorAttr(c.attr), c.shown) << std::hex << int(c.attr);
  Frame f;
  renderUseNoColor(&f.r, true);
  for (int x = 1; x <= 80; x++) f.set(x, 1, 'T', 0x30);
  f.set(1, 2, 'a', 0x17);
  f.set(2, 2, 'b', 0x4E);
  f.set(3, 2, 'c', 0x74);
  std::string s = f.draw(25, 1, 1, false, true);
  EXPECT_NE(s.find("\x1b[0;7mTTTT"), std::string::npos);
  EXPECT_NE(s.find("\x1b[0mab\x1b[0;7mc"), std::string::npos);
  for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
    size_t m = s.find_first_of("mHJKXSTlh", at + 2);
    ASSERT_NE(m, std::string::npos);
    if (s[m] == 'm')
      EXPECT_TRUE(s.substr(at, m - at + 1) == "\x1b[0m" || s.substr(at, m - at + 1) == "\x1b[0;7m")
          << s.substr(at, m - at + 1);
  }
}
