// Real-world Markdown constructs as the viewer shows them, each from a small fixture,
// and a document of them all moved through line by line, down and back up.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

// Attributes as the screen holds them: the high digit is the background and the low digit the
// foreground, so the text colours 7,1 give 0x17. They fit documents built with the options in
// Shown, where dim is 8. With the converter's default dim of 7, a dim cell could not be told from
// plain text.
constexpr uint8_t kText = 0x17, kHeading = 0x1E, kCode = 0x1A, kDim = 0x18, kNote = 0x19, kStrong = 0x1D;

// Cuts trailing blanks but keeps the indentation, which is part of what the tests compare. A row
// of nothing but blanks has no last non-blank cell and gives an empty string.
std::string trimmed(const std::string& row) {
  size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

// Columns and rows count from 1, and row 1 is the title bar. So {5, 2} in a code block is the
// first cell of code, after its four blanks of indentation.
struct At {
  int x, y;
  uint8_t attr;
};

// The rows must be everything the page shows, since Shown expects an empty row right after the
// last of them. The attributes are samples: a construct with an empty list has only its text
// checked.
struct Construct {
  const char* name;
  std::string markdown;
  std::vector<std::string> rows;  // UTF-8, from row 2, trimmed
  std::vector<At> attrs;
};

// Thirty pairs of a plain word and a code word, so the colour changes at every word. The paragraph
// wraps by its visible cells: w0 to c11 take 75, and " w12" would make 79, one more than the 78
// that fit.
std::string dense(void) {
  std::string s;
  for (int i = 0; i < 30; i++) s += "w" + std::to_string(i) + " `c" + std::to_string(i) + "` ";
  return s + "\n";
}

// Both the parametrised suite and DownThenUpOverEveryLine take their constructs from here, so a
// new entry is shown alone and also becomes part of the long document that is scrolled.
std::vector<Construct> constructs(void) {
  // 200 cells of code fold into 74 + 74 + 52: the four blanks, or the two blanks, arrow and blank
  // of a continued line, take 4 of the 78 cells in a row.
  std::string x200(200, 'x');
  return {
      {"HtmlHeadingBlock", "<h3>Question?</h3>\n<p>Answer.</p>\n", {"■ Question?", "", "Answer."}, {{1, 2, kHeading}}},
      {"ImageLine", "<p align=\"center\"><img src=\"l.png\" alt=\"Logo\"></p>\n", {"[image: Logo]"}, {{2, 2, kDim}}},
      {"CodeLineOf200Cells",
       "```\n" + x200 + "\n```\n",
       {"    " + x200.substr(0, 74), "  → " + x200.substr(0, 74), "  → " + x200.substr(0, 52)},
       {{5, 2, kCode}, {3, 3, kDim}, {5, 3, kCode}}},
      {"ParagraphDenseWithInlineCode",
       dense(),
       {"w0 c0 w1 c1 w2 c2 w3 c3 w4 c4 w5 c5 w6 c6 w7 c7 w8 c8 w9 c9 w10 c10 w11 c11",
        "w12 c12 w13 c13 w14 c14 w15 c15 w16 c16 w17 c17 w18 c18 w19 c19 w20 c20 w21",
        "c21 w22 c22 w23 c23 w24 c24 w25 c25 w26 c26 w27 c27 w28 c28 w29 c29"},
       {{1, 2, kText}, {4, 2, kCode}}},
      {"CyrillicAndIcelandicNames", "Сергей Брин and Arnfjörð Bjarnason\n", {"Sergej Brin and Arnfjörd Bjarnason"}, {}},
      {"Emoji", "Done 😀!\n", {"Done ?!"}, {}},
      {"TableWithLinks",
       "| name | site |\n|---|---|\n| cmark | [home](https://github.com/commonmark/cmark) |\n",
       {"┌───────┬─────────┐", "│ name  │ site    │", "├───────┼─────────┤", "│ cmark │ home[1] │",
        "└───────┴─────────┘", "[1] https://github.com/commonmark/cmark"},
       {{15, 5, kDim}, {14, 5, kText}, {1, 7, kDim}}},
      {"Alert", "> [!NOTE]\n> Read this.\n", {"│ Note", "│ Read this."}, {{1, 2, kNote}, {3, 2, kNote}, {3, 3, kText}}},
      {"TaskList", "- [ ] todo\n- [x] done\n", {"  [ ] todo", "  [x] done"}, {}},
      {"Footnote",
       "Text[^a].\n\n[^a]: The note.\n",
       {"Text[1].", "", "────────────────────", "[1] The note."},
       {{5, 2, kDim}}},
      // What real documents trip a reader on.
      {"BadgeRowThenTheFirstSentence",
       "[![Build](b.svg)](https://ci.org/x) [![Cov](c.svg)](https://cov.io/y)\nFirst sentence.\n",
       {"[image: Build][1] [image: Cov][2] First sentence.", "[1] https://ci.org/x", "[2] https://cov.io/y"},
       {{1, 2, kDim}, {35, 2, kText}, {1, 3, kDim}}},
      {"HtmlHeadingWithALink",
       "<h2><a href=\"https://s.com/x\">Supercharge</a></h2>\n",
       {"Supercharge", "───────────"},
       {{1, 2, kHeading}}},
      {"SuperscriptAndDefaultAlt",
       "x<sup>2</sup> and y<sup>n</sup> ![image](i.png)\n",
       {"x² and yⁿ [image]"},
       {{2, 2, kText}, {11, 2, kDim}}},
      {"SummaryMarked",
       "<details><summary>More</summary>\n\nInside.\n\n</details>\n",
       {"► More", "", "Inside."},
       {{1, 2, kStrong}, {3, 2, kText}}},
      {"HeadingLevelFourApartFromBold",
       "#### Four\n\n**Bold**\n",
       {"■ Four", "", "Bold"},
       {{1, 2, kHeading}, {3, 2, kHeading}, {1, 4, kStrong}}},
      {"BreakRunsInHtml", "<div>one<br><br><br>two</div>\n", {"one", "", "two"}, {}},
      {"ShellLineFoldsAtABlank",
       "```\nsudo dnf install gcc clang libxcb-devel libxkbcommon-devel wayland-devel mesa-libGL-devel\n```\n",
       {"    sudo dnf install gcc clang libxcb-devel libxkbcommon-devel wayland-devel", "  → mesa-libGL-devel"},
       {{5, 2, kCode}, {3, 3, kDim}}},
      {"HanKanaAndCyrillicInLatinLetters",
       "在Sciter中使用。Я люблю чай\n",
       {"zai Sciter zhong shi yong. Ya lyublyu chaj"},
       {}},
  };
}

class ConstructScreen : public DocumentTestWithParam<Construct> {};

TEST_P(ConstructScreen, Shown) {
  const Construct& c = GetParam();
  // The colours are given so that the attribute constants above hold whatever the defaults are.
  // The code page is given because the expected rows are converted to code page 437 before they
  // are compared.
  std::string doc = buildDocument(c.name, c.markdown,
                                  {"--markdown", "--encoding", "cp437", "--text-colors", "7,1", "--dim-color", "8"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  // Row i of the construct stands on screen row i + 2, below the title bar. EXPECT rather than
  // ASSERT lets one run report every row that differs.
  for (size_t i = 0; i < c.rows.size(); i++)
    EXPECT_EQ(trimmed(screenRow(int(i) + 2)), cp437Text(c.rows[i])) << "row " << i + 2;
  // With three expected rows, screen row 5 must be blank. This catches a construct that wraps onto
  // one line more or leaves an extra note, which the loop above would not notice.
  EXPECT_EQ(trimmed(screenRow(int(c.rows.size()) + 2)), "") << "nothing more";
  for (const At& a : c.attrs) EXPECT_EQ(screenAttrAt(a.x, a.y), a.attr) << "column " << a.x << " row " << a.y;
}

INSTANTIATE_TEST_SUITE_P(Markdown, ConstructScreen, ::testing::ValuesIn(constructs()), CaseName());

// A README's head as projects write it: a linked logo, a row of badges, runs of <br>, a
// bar of links and an HTML heading with a link. Its title is the logo's, its heading
// shows no address, and its first sentence stands on the first screen.
TEST(ConstructDocument, BadgeHeavyHeadLeavesTheFirstSentenceOnTheFirstScreen) {
  // The logo's alternative text is the title looked for in row 1: the document has no level-1
  // heading, and a logo comes before a level-2 heading as the source of the title.
  std::string md =
      "<p align=\"center\">\n"
      "  <a href=\"https://zephyr.example.org\"><img src=\"logo.svg\" alt=\"Zephyr - the small wind tool\"></a>\n"
      "</p>\n<p align=\"center\">\n";
  // Each name gives its badge an address of its own, so no two badges can share a numbered note
  // and the head is as tall as eight notes can make it.
  for (const char* b : {"CI", "Coverage", "Crates.io", "Docs", "License", "Discord", "Downloads", "Matrix"})
    md += std::string("  <a href=\"https://example.org/") + b + "/very/long/path/to/the/project/page\"><img src=\"" +
          "https://img.shields.io/badge/" + b + ".svg?style=flat-square&logo=github\" alt=\"" + b + "\"></a>\n";
  md +=
      "  <br>\n  <br>\n  <br>\n  <br>\n  <br>\n  <br>\n"
      "  <a href=\"https://zephyr.example.org/docs\"><b>Documentation</b></a> &middot;\n"
      "  <a href=\"https://zephyr.example.org/chat\"><b>Chat</b></a>\n</p>\n\n"
      "<h2 align=\"center\"><a href=\"https://zephyr.example.org/why\">Supercharge your builds</a></h2>\n\n"
      "Zephyr turns wind into light builds: the first sentence.\n";
  std::string doc = buildDocument("heavy", md, {"--markdown", "--text-colors", "7,1"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_NE(screenRow(1).find("Zephyr - the small wind tool"), std::string::npos) << screenRow(1);
  // Text rows start at 2, so 0 means not found. A sentence that is off the screen stays 0 and
  // fails the comparison with the heading's row below.
  int sentence = 0, heading = 0;
  for (int y = 2; y <= 24; y++) {
    if (trimmed(screenRow(y)).find("the first sentence.") != std::string::npos) sentence = y;
    // The whole row is compared, not searched, so an address printed after the heading's text
    // would leave the heading unfound.
    if (trimmed(screenRow(y)) == "Supercharge your builds") heading = y;
  }
  EXPECT_GT(heading, 0) << "the heading, without its address";
  EXPECT_GT(sentence, heading) << "the first sentence on the first screen";
  closeDocument();
}

// All 25 rows, untrimmed, with the title bar and the bottom row, so a comparison of two screens
// also covers what stands outside the text. Colours are not part of it.
std::vector<std::string> screenText(void) {
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; y++) rows.push_back(screenRow(y));
  return rows;
}

// Down to the last page and Up back to the first across a document of every construct:
// each step moves one line, the top row is that line of the text, and the way back ends
// on the first screen with its line counter.
TEST(ConstructDocument, DownThenUpOverEveryLine) {
  std::string md = "# All constructs\n\n";
  // The added line end leaves an empty line after each construct, which keeps a paragraph from
  // running into the next one.
  for (const Construct& c : constructs()) md += c.markdown + "\n";
  md += dense() + "\n" + dense();  // a few lines more than a page
  std::string doc = buildDocument("all", md, {"--markdown", "--encoding", "cp437", "--text-colors", "7,1"});
  ASSERT_FALSE(doc.empty());
  std::string plain;
  // The text dumped by vrn-pkg is the reference: it comes from the stored document without passing
  // through the viewer's own line stepping.
  ASSERT_EQ(
      runShell(shellQuote(std::string(VRN_DIST_DIR) + "/vrn-pkg") + " dump --text --utf8 " + shellQuote(doc), &plain),
      0);
  std::vector<std::string> lines;
  std::istringstream in(plain);
  // The cut to 79 comes after the conversion, when one byte is one cell. On UTF-8 it would count
  // bytes and could split a character.
  for (std::string l; std::getline(in, l);) lines.push_back(cp437Text(l).substr(0, 79));
  // getline gives no line after the final line end, but the viewer counts one: "a\nb\n" is two
  // lines here and three there.
  if (!plain.empty() && plain.back() == '\n') lines.push_back("");  // the empty last line
  ASSERT_GT(lines.size(), 30u);

  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  std::vector<std::string> first = screenText();
  // Line numbers count from 1, the vector from 0. The two ASSERTs keep the index inside the
  // vector; they leave only this lambda, so the test itself goes on after such a failure.
  auto topRowIsLine = [&](int n) {
    ASSERT_GE(n, 1);
    ASSERT_LE(size_t(n), lines.size());
    EXPECT_EQ(trimmed(screenRow(2, 1, 79)), trimmed(lines[size_t(n) - 1])) << "line " << n;
  };
  int steps = 0;
  // The last page is found by pressing Down until the top line no longer moves, not from a count
  // worked out beforehand.
  while (true) {
    int before = gViewer.topLine;
    pressKeys({KEY_DOWN});
    if (gViewer.topLine == before) break;
    ASSERT_EQ(gViewer.topLine, before + 1);
    topRowIsLine(gViewer.topLine);
    steps++;
  }
  EXPECT_EQ(steps, int(lines.size()) - 23) << "to the last page";
  for (int i = 0; i < steps; i++) {
    int before = gViewer.topLine;
    pressKeys({KEY_UP});
    ASSERT_EQ(gViewer.topLine, before - 1);
    topRowIsLine(gViewer.topLine);
  }
  // The viewer keeps the top of the page both as a line number and as a place in the text. The
  // loop checked the number; this checks that the place came back with it.
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart);
  EXPECT_EQ(screenText(), first) << "the first screen again, its page counter too";
  closeDocument();
}

}  // namespace
