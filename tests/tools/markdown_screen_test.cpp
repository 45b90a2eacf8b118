// Markdown documents as the viewer draws them: headings, colours, tables and code on
// the headless screen, and README.md through vrn-pkg with its headings as the index.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/screen/page_view.h"

namespace {

// Text 7 on 1; the Markdown colours at their defaults.
constexpr uint8_t kText = 0x17, kHeading = 0x1E, kEmphasis = 0x1B, kStrong = 0x1D, kCode = 0x1A, kDim = 0x17;

// A row of blanks gives npos, and npos + 1 wraps to 0, so the result is the empty string that the
// expected lists hold for blank rows.
std::string trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

// Quoted here because the callers join it into shell command lines, where a blank in the folder's
// path would split the command.
std::string pkg(void) { return shellQuote(std::string(VRN_DIST_DIR) + "/vrn-pkg"); }

class MarkdownScreen : public DocumentTest {};

// Row 1 of the screen is the title bar and the page starts at row 2. Screen columns and rows count
// from 1. An attribute holds the background in its high half and the foreground in the low half:
// --text-colors 7,1 gives 0x17.
TEST_F(MarkdownScreen, HeadingTableCodeAndColours) {
  std::string doc = buildDocument("screen",
                                  "# Guide\n\nSome *emph* and **strong** text, see [it](http://e.org).\n\n"
                                  "| a | b |\n|--:|---|\n| 1 | two |\n\n> q\n\n```\ncode\n```\n",
                                  {"--markdown", "--text-colors", "7,1", "--dim-color", "7"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_NE(screenRow(1).find("Guide"), std::string::npos) << "title from the heading: " << screenRow(1);
  // The underline has one cell for each of the five letters of the heading. A table cell is its
  // widest content plus a blank on either side, so "two" makes a column of 5 cells. The link's
  // address follows its text in brackets.
  std::vector<std::string> expected = {
      "Guide",
      cp437Text("═════"),
      "",
      "Some emph and strong text, see it [http://e.org].",
      "",
      cp437Text("┌───┬─────┐"),
      cp437Text("│ a │ b   │"),
      cp437Text("├───┼─────┤"),
      cp437Text("│ 1 │ two │"),
      cp437Text("└───┴─────┘"),
      "",
      cp437Text("│ q"),
      "",
      "    code",
  };
  // Entry i stands on screen row i + 2, as row 1 belongs to the title bar.
  for (size_t i = 0; i < expected.size(); i++)
    EXPECT_EQ(trimmed(screenRow(int(i) + 2)), expected[i]) << "row " << i + 2;
  // The two points on a coloured word are its first and last cell: "emph" covers columns 6 to 9,
  // "strong" 15 to 20. Column 11 is the "a" of "and", which shows that the colour ended, and
  // column 36 is the first letter of the link's address. With --dim-color 7 dim text has the same
  // attribute as plain text.
  struct At {
    int x, y;
    uint8_t attr;
  } attrs[] = {{1, 2, kHeading}, {5, 3, kHeading}, {1, 5, kText},    {6, 5, kEmphasis}, {9, 5, kEmphasis},
               {11, 5, kText},   {15, 5, kStrong}, {20, 5, kStrong}, {36, 5, kDim},     {3, 8, kStrong},
               {3, 10, kText},   {1, 13, kDim},    {5, 15, kCode},   {8, 15, kCode}};
  for (const At& a : attrs) EXPECT_EQ(screenAttrAt(a.x, a.y), a.attr) << "column " << a.x << " row " << a.y;
}

TEST_F(MarkdownScreen, WrappedSpanKeepsItsColourOnTheNextRow) {
  // "aaaa bbbb cccc dd" takes 17 cells and " eee" would make 21, over the wrap of 20. The line
  // therefore breaks at the blank inside the code span. The code colour 12 on background 1 is
  // attribute 0x1C.
  std::string doc = buildDocument("wrapspan", "aaaa bbbb cccc `dd eee` ff\n",
                                  {"--markdown", "--text-colors", "7,1", "--wrap", "20", "--code-color", "12"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_EQ(trimmed(screenRow(2)), "aaaa bbbb cccc dd");
  EXPECT_EQ(trimmed(screenRow(3)), "eee ff");
  // Column 16 is the first "d". On the next row "eee" covers columns 1 to 3 and "ff" starts at 5,
  // back in the text colour.
  EXPECT_EQ(screenAttrAt(16, 2), 0x1C);
  EXPECT_EQ(screenAttrAt(1, 3), 0x1C) << "the code span goes on in its colour";
  EXPECT_EQ(screenAttrAt(3, 3), 0x1C);
  EXPECT_EQ(screenAttrAt(5, 3), kText);
}

TEST_F(MarkdownScreen, LongWordNestedListAndReplacedCharacter) {
  // The 30 letters cannot follow "one" within 20 cells. They start a line under the item's text,
  // at an indentation of 4, and are cut there into 16 and 14. The euro sign becomes the three
  // cells EUR, which makes the nested item 19 cells wide, so it still fits on one line.
  std::string doc = buildDocument("listword", "- one " + std::string(30, 'w') + "\n  - two € end\n",
                                  {"--markdown", "--text-colors", "7,1", "--wrap", "20", "--replace"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  std::vector<std::string> expected = {
      cp437Text("  • one"),
      "    " + std::string(16, 'w'),
      "    " + std::string(14, 'w'),
      cp437Text("      ∙ two EUR end"),
  };
  for (size_t i = 0; i < expected.size(); i++)
    EXPECT_EQ(trimmed(screenRow(int(i) + 2)), expected[i]) << "row " << i + 2;
}

TEST_F(MarkdownScreen, TitleBarFromTheFrontMatter) {
  // The source has a heading as well, so the check of row 1 shows that the title of the front
  // matter is preferred to the first heading. Row 2 must hold that heading at once, without blank
  // rows left by the front matter.
  openSource("matter", "---\ntitle: Hacking on Zephyr\nlayout: default\n---\n\n## Building\n\ntext\n",
             {"--markdown", "--text-colors", "7,1"});
  EXPECT_NE(screenRow(1).find("Hacking on Zephyr"), std::string::npos) << screenRow(1);
  EXPECT_EQ(trimmed(screenRow(2)), "Building") << "the front matter shows nothing";
}

// Many narrow columns are laid out wider than the screen: the sideways keys show the rest.
TEST_F(MarkdownScreen, NarrowColumnsReadSideways) {
  // Fourteen columns: the ten words of 5 letters take 8 cells each with blanks and border, the
  // four of 6 letters take 9. With the first border the table is 117 cells wide.
  std::string head = "|", delim = "|", row = "|";
  for (int i = 0; i < 14; i++) {
    head += " c" + std::to_string(i) + " |";
    delim += "---|";
    row += " word" + std::to_string(i) + " |";
  }
  openSource("sideways", head + "\n" + delim + "\n" + row + "\n", {"--markdown", "--text-colors", "7,1"});
  // cp437Text gives one byte for each of these characters, so sizes and substr positions in bytes
  // are screen cells here.
  const std::string start = cp437Text("│ word0 │ word1 │"), end = cp437Text("│ word13 │");
  // The table's lines fill rows 2 to 6: top border, header, separator, data, bottom border.
  // Finding the bottom border on row 6 proves that the data row took a single line.
  EXPECT_EQ(trimmed(screenRow(5)).substr(0, start.size()), start) << "no column squeezed";
  EXPECT_EQ(trimmed(screenRow(6)).substr(0, 1), cp437Text("└")) << "no row folded or wrapped";
  pressKeys({KEY_CTRL_RIGHT});
  std::string shifted = trimmed(screenRow(5));
  // Without this stop a row shorter than the expected end would make the subtraction below wrap
  // around, and substr would throw.
  ASSERT_GE(shifted.size(), end.size());
  EXPECT_EQ(shifted.substr(shifted.size() - end.size()), end) << "the last column, shifted into view";
}

// A plain text source: braces as they stand, tabs to stops of 8, long lines at a blank.
TEST_F(MarkdownScreen, PlainTextAsItStands) {
  // With a wrap of 24, "  one two three four" has 20 cells and " five" would make 25, so the rest
  // moves down and keeps the two blanks of indentation. The tab at the start of a line becomes 8
  // blanks.
  openSource("plain", "Run {make} now:\n\tmake all\n  one two three four five six seven eight\n",
             {"--plain", "--wrap", "24", "--text-colors", "7,1"});
  EXPECT_NE(screenRow(1).find("plain"), std::string::npos) << "titled by its file name";
  std::vector<std::string> expected = {"Run {make} now:", "        make all", "  one two three four",
                                       "  five six seven eight"};
  for (size_t i = 0; i < expected.size(); i++)
    EXPECT_EQ(trimmed(screenRow(int(i) + 2)), expected[i]) << "row " << i + 2;
  EXPECT_EQ(screenAttrAt(1, 2), kText);
}

// Headings of README.md outside fenced code, as the index should list them: indented by
// two blanks a level below the highest.
std::vector<std::string> readmeHeadings(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::pair<size_t, std::string>> found;
  std::string line;
  bool fenced = false;
  // Starts at the deepest level a heading can have, so the first heading found sets it and later
  // ones can just lower it.
  size_t top = 6;
  while (std::getline(f, line)) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) continue;
    // The position of the first other character is the number of hashes: 0 for ordinary text, npos
    // for an empty line or one of hashes alone. The range check below drops these cases, and the
    // blank must follow so that "#word" does not count.
    size_t hashes = line.find_first_not_of('#');
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
      found.push_back({hashes, line.substr(hashes + 1)});
      top = hashes < top ? hashes : top;
    }
  }
  std::vector<std::string> out;
  // A second pass, because the highest level is known after the whole file has been read. With
  // headings of levels 2 and 3, top is 2 and the indentations are 0 and 2 blanks.
  for (auto& h : found) out.push_back(std::string(2 * (h.first - top), ' ') + h.second);
  return out;
}

TEST(MarkdownReadme, BuildsWithoutMessagesAndIndexesItsHeadings) {
  std::string readme = std::string(VRN_SOURCE_DIR) + "/README.md";
  std::string out = testTempDir() + "/R.EXE";
  std::string log;
  ASSERT_EQ(runShell(pkg() + " doc --markdown " + shellQuote(readme) + " --out " + shellQuote(out), &log), 0) << log;
  std::string dump;
  ASSERT_EQ(runShell(pkg() + " dump " + shellQuote(out), &dump), 0) << dump;
  std::vector<std::string> index;
  std::istringstream lines(dump);
  std::string l;
  // An index line reads "index: OFFSET<TAB>TITLE". The title alone is kept, with its indentation,
  // because readmeHeadings knows no offsets.
  while (std::getline(lines, l))
    if (l.rfind("index: ", 0) == 0) index.push_back(l.substr(l.find('\t') + 1));
  std::vector<std::string> headings = readmeHeadings(readme);
  // Guards headings[0] below, and keeps two empty lists from passing as equal.
  ASSERT_GE(headings.size(), 3u);
  EXPECT_EQ(index, headings);
  // The indentation is cut off because the title is the bare heading text. The line end in the
  // pattern makes it match the whole title and not just its beginning.
  EXPECT_NE(dump.find("title: " + headings[0].substr(headings[0].find_first_not_of(' ')) + "\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("lineLimits: valid\n"), std::string::npos) << dump;
  // Its tables are drawn with box lines.
  std::string text;
  // Without --utf8 the dump gives the stored code page bytes, hence the search for cp437Text.
  ASSERT_EQ(runShell(pkg() + " dump --text " + shellQuote(out), &text), 0);
  EXPECT_NE(text.find(cp437Text("┌")), std::string::npos);
  EXPECT_NE(text.find(cp437Text("┼")), std::string::npos);
}

TEST(MarkdownPkg, OptionsAndErrors) {
  std::string dir = testTempDir();
  // Not named .md: read as brace markup unless an option says otherwise.
  std::string src = dir + "/opt.txt", out = dir + "/opt.EXE";
  // The temporary stream is closed at the end of this statement, so the source is complete on disk
  // before vrn-pkg reads it.
  std::ofstream(src) << "# Heading\n\ntext\n";
  std::string base = pkg() + " doc --viewer " + shellQuote(std::string(VRN_DIST_DIR) + "/vrn_doc.bare") + " --out " +
                     shellQuote(out) + " ";
  // In these cases status 2 stands for options that do not go together, status 1 for an option
  // whose value is refused.
  struct Bad {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--wrap 40", 2, "vrn-pkg doc: --wrap is for --markdown and --plain sources"},
      {"--replace", 2, "vrn-pkg doc: --replace and the --...-color options are for --markdown sources"},
      {"--plain --code-color 2", 2, "vrn-pkg doc: --replace and the --...-color options are for --markdown sources"},
      {"--markdown --raw", 2, "vrn-pkg doc: --raw, --markdown and --plain exclude each other"},
      {"--plain --raw", 2, "vrn-pkg doc: --raw, --markdown and --plain exclude each other"},
      {"--plain --wrap 19", 1, "vrn-pkg: --wrap 19: expected a width of 20 to 137 cells"},
      {"--markdown --wrap 19", 1, "vrn-pkg: --wrap 19: expected a width of 20 to 137 cells"},
      {"--markdown --wrap 138", 1, "vrn-pkg: --wrap 138: expected a width of 20 to 137 cells"},
      {"--markdown --code-color 16", 1, "vrn-pkg: --code-color 16: expected a console colour number 0 to 15"},
      {"--markdown --heading-color 1", 1, "vrn-pkg: --heading-color 1: the same colour as the text background"},
  };
  for (auto& c : cases) {
    std::string log;
    // The output is removed first, so that a file found afterwards could come from this run alone.
    // The ";" makes the shell return the status of vrn-pkg, not that of rm.
    EXPECT_EQ(runShell("rm -f " + shellQuote(out) + "; " + base + c.args + " " + shellQuote(src), &log), c.status)
        << c.args;
    // The first line alone is compared, so a usage error may print more after it.
    EXPECT_EQ(log.substr(0, log.find('\n')), c.message) << c.args;
    std::ifstream probe(out);
    EXPECT_FALSE(probe.good()) << c.args << ": no output";
  }
  // A character the code page lacks: built with a warning; refused with --strict.
  std::string bad = dir + "/bad.md";
  std::ofstream(bad) << "ok\n\nthe euro \xE2\x82\xAC\n";
  std::string log;
  EXPECT_EQ(runShell(base + "--markdown --strict " + shellQuote(bad), &log), 1);
  EXPECT_EQ(log, "vrn-pkg: " + bad +
                     ":3:10: error: a symbol as its code page 437 look-alike: \"\xE2\x82\xAC\" (U+20AC) "
                     "written as \"EUR\"\nvrn-pkg: " +
                     bad + ": 1 change of 1 kind refused under --strict; nothing written\n");
  EXPECT_FALSE(std::ifstream(out).good());
  EXPECT_EQ(runShell(base + "--markdown --replace " + shellQuote(bad), &log), 0) << log;
  EXPECT_NE(log.find(":3:10: warning: a symbol"), std::string::npos) << log;
  std::string plain;
  runShell(pkg() + " dump --text --utf8 " + shellQuote(out), &plain);
  EXPECT_EQ(plain, "ok\n\nthe euro EUR\n");
  // Without headings the title is the file's name.
  runShell(pkg() + " dump " + shellQuote(out), &plain);
  EXPECT_NE(plain.find("title: bad\n"), std::string::npos) << plain;
  // --title wins over the first heading; colours and the stored text as dump shows it.
  ASSERT_EQ(runShell(base + "--markdown --title Own --heading-color 12 " + shellQuote(src), &log), 0) << log;
  std::string dump, text;
  runShell(pkg() + " dump " + shellQuote(out), &dump);
  EXPECT_NE(dump.find("title: Own\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("index: 0\tHeading\n"), std::string::npos) << dump;
  runShell(pkg() + " dump --text " + shellQuote(out), &text);
  // Colour 12 is stored as the hex digit C, and @ keeps the current background; the code is
  // repeated on the underline, which has seven cells for the seven letters. The literals are split
  // after \xFF because the C would otherwise be read as part of the hex escape.
  EXPECT_EQ(text,
            "#\xFF"
            "C@Heading\r\n#\xFF"
            "C@\xCD\xCD\xCD\xCD\xCD\xCD\xCD\r\n\r\ntext\r\n");
}

}  // namespace
