// Markdown sources against the text the viewer stores: each construct, its colours,
// its wrapping, its index entries, and the errors that name where the source is wrong.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tools/pkg_doc.h"

namespace {

// Stored text in a readable form: colour codes as {F} (the foreground letter, '@' for
// the reader's colour; the background is always '@'), CR LF as \n, glyphs in UTF-8.
// Anything else the viewer could misread shows as <xx>.
std::string readable(const std::vector<uint8_t>& t) {
  std::string s;
  for (size_t i = 0; i < t.size(); i++) {
    uint8_t c = t[i];
    if (c == '#' && i + 3 < t.size() && t[i + 1] == 0xFF && t[i + 3] == '@') {
      s += "{" + std::string(1, char(t[i + 2])) + "}";
      i += 3;
    } else if (c == 13 && i + 1 < t.size() && t[i + 1] == 10) {
      s += "\n";
      i++;
    } else if (c == 9) {
      s += "\t";
    } else if (c == 0xFF || c == 13 || c == 10 || c == 0) {
      char buf[8];
      snprintf(buf, sizeof buf, "<%02x>", c);
      s += buf;
    } else {
      char buf[4];
      s.append(buf, size_t(cp437ToUtf8(c, buf)));
    }
  }
  return s;
}

struct Converted {
  int status;
  std::string text;  // readable()
  std::vector<PkgIndexEntry> index;
  std::string title;
  std::string err;
};

Converted convert(const std::string& md, MarkdownStyle style = MarkdownStyle()) {
  Converted c;
  std::vector<uint8_t> text;
  testing::internal::CaptureStderr();
  c.status = convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), style, &text, &c.index,
                             &c.title);
  c.err = testing::internal::GetCapturedStderr();
  c.text = readable(text);
  return c;
}

MarkdownStyle wrapAt(int w) {
  MarkdownStyle s;
  s.wrap = w;
  return s;
}

struct Case {
  const char* name;
  std::string markdown;
  std::string stored;  // readable()
  MarkdownStyle style = MarkdownStyle();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Construct : public ::testing::TestWithParam<Case> {};

TEST_P(Construct, StoredText) {
  const Case& c = GetParam();
  Converted r = convert(c.markdown, c.style);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.text, c.stored);
}

// Default colours: heading E, emphasis B, strong D, code A, dim 7.
INSTANTIATE_TEST_SUITE_P(
    Markdown, Construct,
    ::testing::Values(
        Case{"HeadingLevelOne", "# Title\ntext\n", "{E}Title\n{E}═════\n\ntext\n"},
        Case{"HeadingLevelTwoAfterText", "intro\n## Sub *x*\n", "intro\n\n{E}Sub {B}x\n{E}─────\n"},
        Case{"HeadingLevelThreeNotUnderlined", "### Deep\n", "{E}Deep\n"},
        Case{"ParagraphsJoinedAndSeparated", "one\ntwo\n\nthree\n", "one two\n\nthree\n"},
        Case{"WrapAtWidthSplitsALongWord", "aaa bbbbbbbbbbbbbbbbbbbbbbbbb ccc dddddddddddddd\n",
             "aaa\nbbbbbbbbbbbbbbbbbbbb\nbbbbb ccc\ndddddddddddddd\n", wrapAt(20)},
        Case{"WrappedEmphasisReopensOnTheNextLine", "xxxxxxxxxxxxxxx *emph word* tail\n",
             "xxxxxxxxxxxxxxx {B}emph\n{B}word {@}tail\n", wrapAt(20)},
        Case{"HardBreakKept", "a  \nb\\\nc\n", "a\nb\nc\n"},
        Case{"StrongAndCode", "**bold** and `co de`\n", "{D}bold {@}and {A}co de\n"},
        Case{"NestedList", "- a\n  - b\n    - c\n- d\n", "  • a\n      ∙ b\n          • c\n  • d\n"},
        Case{"LooseListGetsEmptyLines", "- a\n\n- b\n", "  • a\n\n  • b\n"},
        Case{"OrderedListAlignsItsNumbers", "8. h\n9. i\n10. j\n   more\n", "   8. h\n   9. i\n  10. j more\n"},
        Case{"ListItemWrapsUnderItsText", "- one two three four five\n", "  • one two three\n    four five\n",
             wrapAt(20)},
        Case{"BlockQuote", "> quoted\n>\n> more\n", "{7}│ {@}quoted\n{7}│\n{7}│ {@}more\n"},
        Case{"CodeBlockIndentedNotWrapped", "```\nint x; // a comment longer than twenty\n\ty\n```\n",
             "    {A}int x; // a comment longer than twenty\n    {A}\ty\n", wrapAt(20)},
        Case{"TableAlignments", "| left | centre | right |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n",
             "┌──────┬────────┬───────┐\n"
             "│ {D}left{@} │ {D}centre{@} │ {D}right{@} │\n"
             "├──────┼────────┼───────┤\n"
             "│ 1    │   2    │     3 │\n"
             "└──────┴────────┴───────┘\n"},
        Case{"TableNarrowsItsWidestColumnAndWraps", "| k | v |\n|-|-|\n| a | one two three four five six |\n",
             "┌───┬──────────────┐\n"
             "│ {D}k{@} │ {D}v{@}            │\n"
             "├───┼──────────────┤\n"
             "│ a │ one two      │\n"
             "│   │ three four   │\n"
             "│   │ five six     │\n"
             "└───┴──────────────┘\n",
             wrapAt(20)},
        Case{"LinkShowsItsAddress", "see [docs](http://x.org/a) now\n", "see docs {7}[http://x.org/a] {@}now\n"},
        Case{"AutolinkIsText", "<http://x.org> and <me@x.org>\n", "http://x.org and me@x.org\n"},
        Case{"Image", "![a cat](c.png)\n", "{7}[image: a cat]\n"},
        Case{"ThematicBreak", "a\n\n---\n\nb\n", "a\n\n{7}────────────────────\n\nb\n", wrapAt(20)},
        Case{"CharacterReferences", "&#x263A; caf&eacute;&nbsp;x\n", "☺ café x\n"},
        Case{"LiteralHashAndBangBeforeColour", "#1!*a*\n", "#1!{B}a\n"}));

TEST(Markdown, HeadingsBecomeTheIndexAndTheTitle) {
  std::string md = "Intro\n\n# First *one*\n\n## Second [link](http://a)\n\n### Third\n\n#### Fourth\n\n# Another\n";
  std::vector<uint8_t> text;
  std::vector<PkgIndexEntry> index;
  std::string title;
  ASSERT_EQ(convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), MarkdownStyle(), &text,
                            &index, &title),
            0);
  EXPECT_EQ(title, "First one");
  std::vector<std::string> titles;
  for (auto& e : index) titles.push_back(e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"First one", "Second link", "  Third", "Another"}));
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index[0].offset, 9);  // "Intro", an empty line, then the heading
  // Each entry leads to the start of its heading's line.
  for (auto& e : index) {
    ASSERT_GE(e.offset, 2);
    ASSERT_LT(size_t(e.offset), text.size());
    EXPECT_EQ(text[size_t(e.offset) - 2], 13);
    std::string line = readable(std::vector<uint8_t>(text.begin() + e.offset, text.end()));
    line = line.substr(0, line.find('\n'));
    std::string plain;
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] == '{') i += 2;
      else plain += line[i];
    }
    std::string want = e.title.substr(e.title.find_first_not_of(' '));
    EXPECT_EQ(plain.substr(0, want.size()), want) << line;
  }
}

TEST(Markdown, LongHeadingTitlesAreCutToFit) {
  std::string words;
  for (int i = 0; i < 12; i++) words += "word" + std::to_string(i) + " ";
  Converted r = convert("### " + words + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.index.size(), 1u);
  EXPECT_EQ(r.index[0].title.size(), 50u);
  EXPECT_EQ(r.index[0].title, "  word0 word1 word2 word3 word4 word5 word6 wor...");
}

TEST(Markdown, CharacterOutsideTheCodePage) {
  Converted r = convert("fine\nand € here €\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "vrn-pkg: in.md: line 2, column 5: character U+20AC has no code page 437 form\n");

  MarkdownStyle replace;
  replace.replace = true;
  r = convert("fine\nand € here €, ✓\n", replace);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.text, "fine and ? here ?, ?\n");
  EXPECT_EQ(r.err,
            "vrn-pkg: in.md: line 2: warning: character U+20AC has no code page 437 form; written as ?\n"
            "vrn-pkg: in.md: line 2: warning: character U+2713 has no code page 437 form; written as ?\n");
}

TEST(Markdown, ErrorsNameTheSourceLine) {
  struct Bad {
    std::string markdown;
    std::string message;
  } cases[] = {
      {"text\n\n```\nshort\n" + std::string(140, 'x') + "\n```\n",
       "line 5: code line is 144 cells wide with its indentation; at most 137 fit"},
      {"para\n\n    " + std::string(134, 'y') + "\n",
       "line 3: code line is 138 cells wide with its indentation; at most 137 fit"},
      {"a\n&#x20AC;\n", "line 1: character U+20AC (from a character reference) has no code page 437 form"},
      {"ok\nb\xC3(\n", "line 2, column 2: invalid UTF-8"},
      {"x\tthe \xE2\x97\x8B\n", "line 1, column 7: character U+25CB is not allowed in a document"},
      {std::string("nul \0 byte", 10), "line 1, column 5: character U+0000 has no code page 437 form"},
      {std::string(70, '>') + " deep\n", "line 1: lists and quotes nested more than 64 deep"},
  };
  for (auto& c : cases) {
    Converted r = convert(c.markdown);
    EXPECT_EQ(r.status, -1) << c.message;
    EXPECT_EQ(r.err, "vrn-pkg: in.md: " + c.message + "\n");
  }
}

TEST(Markdown, TableTooWideForTheViewerIsRefused) {
  std::string head = "|", delim = "|", row = "|";
  for (int i = 0; i < 40; i++) {
    head += " h |";
    delim += "-|";
    row += " v |";
  }
  Converted r = convert("para\n\n" + head + "\n" + delim + "\n" + row + "\n");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err,
            "vrn-pkg: in.md: line 3: the table is 161 cells wide even with its columns narrowed; at most 137 fit\n");
}

TEST(Markdown, HtmlIsShownAsTextWithAWarning) {
  Converted r = convert("<div>\nblock\n</div>\n\nan <b>inline</b> tag\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.text, "<div>\nblock\n</div>\n\nan <b>inline</b> tag\n");
  EXPECT_EQ(r.err,
            "vrn-pkg: in.md: line 1: warning: HTML block shown as text\n"
            "vrn-pkg: in.md: line 5: warning: inline HTML shown as text\n"
            "vrn-pkg: in.md: line 5: warning: inline HTML shown as text\n");
}

// Every line fits the viewer's 137 cells and the wrap width, whatever the nesting.
TEST(Markdown, LinesStayWithinTheWrapWidth) {
  std::string md;
  for (int i = 0; i < 4; i++)
    md += std::string(size_t(2 * i), ' ') + "- item with some words to wrap around " + std::string(90, 'z') + "\n";
  md += "\n> > quoted text that goes on and on, and on again, past the width of the page.\n";
  for (int wrap : {40, 78, 137}) {
    Converted r = convert(md, wrapAt(wrap));
    ASSERT_EQ(r.status, 0) << r.err;
    size_t start = 0;
    while (start < r.text.size()) {
      size_t end = r.text.find('\n', start);
      std::string line = r.text.substr(start, end - start);
      int cells = 0;
      for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '{') {
          i += 2;
        } else if ((uint8_t(line[i]) & 0xC0) != 0x80) {
          cells++;
        }
      }
      EXPECT_LE(cells, wrap) << "wrap " << wrap << ": " << line;
      start = end + 1;
    }
  }
}

}  // namespace

namespace {

// Deep nesting as docs/markup.md states it: 4 cells a bullet level, 5 a number, 2 a
// quote bar; text wrapped at 10 cells past that still has to fit in 137.
TEST(Markdown, DeepNestingFitsUntilItsLineExceeds137Cells) {
  auto bullets = [](int levels, const std::string& last) {
    std::string md;
    for (int i = 0; i < levels - 1; i++) md += std::string(size_t(2 * i), ' ') + "- x\n";
    return md + std::string(size_t(2 * (levels - 1)), ' ') + "- " + last + "\n";
  };
  struct Case {
    std::string markdown;
    std::string message;  // "" when it converts
  } cases[] = {
      {bullets(32, "abcdefghi"), ""},
      {bullets(32, "abcdefghij"), "line 32: the line is 138 cells wide with its indentation; at most 137 fit"},
      // Wrapped at 10 cells: two words of 9 on lines of their own.
      {bullets(32, "abcdefghi abcdefghi"), ""},
      {bullets(33, "abcde"), ""},
      {bullets(33, "abcdef"), "line 33: the line is 138 cells wide with its indentation; at most 137 fit"},
      {std::string(64, '>') + " abcdefghi\n", ""},
      {std::string(65, '>') + " x\n", "line 1: lists and quotes nested more than 64 deep"},
  };
  for (auto& c : cases) {
    Converted r = convert(c.markdown);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, -1) << c.message;
      EXPECT_EQ(r.err, "vrn-pkg: in.md: " + c.message + "\n");
    }
  }
}

}  // namespace
