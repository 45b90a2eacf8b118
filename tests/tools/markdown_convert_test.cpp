// Markdown sources against the text the viewer stores: each construct, its colours,
// its wrapping, its index entries, and the errors that name where the source is wrong.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/case_name.h"
#include "tools/pkg_index.h"
#include "tools/pkg_markdown.h"

namespace {

using vrn_test::PrintTo;

// Stored text in a readable form: colour codes as {F} (the foreground letter, '@' for
// the reader's colour; the background is always '@'), CR LF as \n, glyphs in UTF-8.
// Anything else the viewer could misread shows as <xx>.
std::string readable(const std::vector<uint8_t>& t) {
  std::string s;
  for (size_t i = 0; i < t.size(); i++) {
    uint8_t c = t[i];
    // A colour code is four bytes, and the loop's own increment adds the fourth. The length test
    // keeps a '#' near the end from reading past it. A code with a background other than '@' is
    // not folded here, so its 0xFF shows up as <ff> and fails the comparison.
    if (c == '#' && i + 3 < t.size() && t[i + 1] == 0xFF && t[i + 3] == '@') {
      s += "{" + std::string(1, char(t[i + 2])) + "}";
      i += 3;
    } else if (c == 13 && i + 1 < t.size() && t[i + 1] == 10) {
      // Only the pair makes a line end. A CR or LF on its own falls through to the <xx> form, so a
      // broken line end cannot pass for a good one.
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
      // The bytes are not ended by a zero, so the count returned by cp437ToUtf8 sets how many are
      // appended.
      s.append(buf, size_t(cp437ToUtf8(c, buf)));
    }
  }
  return s;
}

// What one conversion gave. The index offsets count bytes of the stored text, not of the readable
// form, so tests that follow an offset call convertMarkdown themselves and keep the raw bytes.
struct Converted {
  int status;
  std::string text;  // readable()
  std::vector<PkgIndexEntry> index;
  std::string title;
  std::string err;
};

// Converts under the name in.md, which is why the expected warnings begin with it. Standard error
// is captured around the call alone: gtest allows one capture at a time, so each must be ended
// before the next begins.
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

// Changes the width and leaves the other settings at their defaults, so a difference from an
// unwrapped case comes from the wrapping.
MarkdownStyle wrapAt(int w) {
  MarkdownStyle s;
  s.wrap = w;
  return s;
}

// A case without a style takes the defaults. As an example of a width of 20, a word of 25 letters
// after "aaa" starts on a line of its own and splits into 20 and 5; "ccc" then joins the 5, and
// the next word of 14 no longer fits beside them.
struct Case {
  const char* name;
  std::string markdown;
  std::string stored;  // readable()
  MarkdownStyle style = MarkdownStyle();
};

class Construct : public ::testing::TestWithParam<Case> {};

// Warnings are not compared here, so a case may fold a line or replace a character and still pass.
// They are shown only when the conversion fails.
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
        Case{"HeadingLevelThreeMarkedNotUnderlined", "### Deep\n", "{E}■ Deep\n"},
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
        Case{"CodeBlockKeepsItsBlanksAndTabs", "```\nint  x;\n\ty\n```\n", "    {A}int  x;\n    {A}\ty\n"},
        Case{"CodeLineWiderThanTheWrapIsFoldedAtABlank", "```\nint x; // a comment longer than twenty\n```\n",
             "    {A}int x; // a\n  {7}→ {A}comment longer\n  {7}→ {A}than twenty\n", wrapAt(20)},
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
        Case{"LiteralHashAndBangBeforeColour", "#1!*a*\n", "#1!{B}a\n"},
        // HTML, as a browser shows it.
        Case{"HtmlHeadingBlock", "<h3 align=\"center\">Question <em>one</em>?</h3>\n", "{E}■ Question {B}one{E}?\n"},
        Case{"HtmlImageLine", "<p align=\"center\"><img src=\"l.png\" alt=\"Logo\" width=40></p>\n",
             "{7}[image: Logo]\n"},
        Case{"HtmlBreakLinkAndEntities", "<div>one<br>two &amp; <a href=\"http://h.org\">home</a></div>\n",
             "one\ntwo & home {7}[http://h.org]\n"},
        Case{"HtmlCommentScriptAndStyleShowNothing",
             "a\n\n<!-- gone -->\n\n<script>x()</script>\n\n<style>p{}</style>\n\nb\n", "a\n\nb\n"},
        Case{"HtmlInlineTags", "an <b>bold</b> word, <kbd>K</kbd><br>next\n", "an {D}bold {@}word, {A}K\nnext\n"},
        Case{"HtmlListAndDetails", "<details><summary>More</summary>\n<ul><li>one</li><li>two</li></ul>\n</details>\n",
             "{D}► {@}More\n\n  • one\n  • two\n"},
        Case{"HtmlListStartOutOfRange",
             "<ol start=\"9223372036854775807\"><li>a</li></ol><ol start=\"2147483647\"><li>b</li><li>c</li></ol>\n",
             "  1. a\n\n  2147483647. b\n  2147483648. c\n"},
        Case{"HtmlTable", "<table><tr><th>k</th><th>v</th></tr><tr><td>a</td><td>b</td></tr></table>\n",
             "┌───┬───┐\n│ {D}k{@} │ {D}v{@} │\n├───┼───┤\n│ a │ b │\n└───┴───┘\n"},
        // Characters the code page lacks: their closest form.
        Case{"CyrillicAndIcelandicNames", "Сергей Брин, Arnfjörð Bjarnason\n", "Sergej Brin, Arnfjörd Bjarnason\n"},
        Case{"GreekWordsReadInLatinLetters", "Ελληνικά and π\n", "Ellenika and π\n"},
        Case{"EmojiAndPrivateUse", "ok 😀 \xEE\x80\x80\n", "ok ? ?\n"},
        Case{"TypographicPunctuation", "“q” — it’s…\n", "\"q\" -- it's...\n"},
        Case{"SymbolLookAlikes", "✓ done ➜ next ╱ ╭─╮\n", "√ done → next / ┌─┐\n"},
        Case{"CombiningAccentComposed", "Cafe\xCC\x81\n", "Café\n"},
        // GitHub's extensions.
        Case{"TableWithLinks", "| a | b |\n|---|---|\n| [x](http://a.org/p) | [y](#here) [z](http://z.org) |\n",
             "┌──────┬────────┐\n│ {D}a{@}    │ {D}b{@}      │\n├──────┼────────┤\n"
             "│ x{7}[1]{@} │ y z{7}[2]{@} │\n└──────┴────────┘\n{7}[1] http://a.org/p\n{7}[2] http://z.org\n"},
        Case{"AlertQuote", "> [!NOTE]\n> Be careful.\n", "{9}│ Note\n{9}│ {@}Be careful.\n"},
        Case{"WarningAlertOwnParagraph", "> [!warning]\n>\n> Hot.\n", "{E}│ Warning\n{E}│ {@}Hot.\n"},
        Case{"TaskList", "- [ ] todo\n- [x] done\n1. [x] first\n", "  [ ] todo\n  [x] done\n\n  1. [x] first\n"},
        Case{"Footnote", "Text[^n].\n\n[^n]: The note.\n",
             "Text{7}[1]{@}.\n\n{7}────────────────────\n{7}[1] {@}The note.\n"},
        Case{"Strikethrough", "~~old~~ new\n", "{7}old {@}new\n"},
        Case{"BareAddressIsText", "see www.x.org and https://y.org/z now\n", "see www.x.org and https://y.org/z now\n"},
        Case{"FrontMatterIsNoText", "---\ntitle: T\nlayout: x\n---\n\nBody\n", "Body\n"},
        Case{"ThematicBreakFirstIsKept", "---\n\nBody\n", "{7}────────────────────\n\nBody\n", wrapAt(20)},
        Case{"LinkToOwnAnchorShowsItsText", "[Install](#installation) it\n", "Install it\n"},
        // What real documents trip a reader on.
        Case{"HtmlHeadingShowsItsLinkText", "<h2><a href=\"https://s.com/supercharge\">Supercharge</a></h2>\n",
             "{E}Supercharge\n{E}───────────\n"},
        Case{"BadgeAddressesGoToNumberedNotes",
             "[![Build](b.svg)](https://ci.org/x) [![Cov](c.svg)](https://cov.io/y) "
             "[![Again](b.svg)](https://ci.org/x)\n"
             "First sentence, see [docs](http://d.org).\n",
             "{7}[image: Build][1] [image: Cov][2] [image: Again][1] {@}First sentence, see docs\n"
             "{7}[http://d.org]{@}.\n{7}[1] https://ci.org/x\n{7}[2] https://cov.io/y\n"},
        Case{"HtmlBadgeInItsBlock",
             "<p align=\"center\"><a href=\"https://a.org\"><img alt=\"A\" src=\"a.svg\"></a> text</p>\n",
             "{7}[image: A][1] {@}text\n{7}[1] https://a.org\n"},
        Case{"BlockLevelLinkPrintsItsAddressOnce",
             "<p align=\"center\"><a href=\"https://y.org\"><h3>Title</h3><p>Para</p></a></p>\n",
             "{E}■ Title\n\nPara {7}[https://y.org]\n"},
        Case{"BreakRunsLeaveOneEmptyLine", "<div>one<br><br><br><br>two<br><br></div>\n\nnext\n",
             "one\n\ntwo\n\nnext\n"},
        Case{"CodeFoldsAfterPunctuationOrInsideALongWord",
             "```\nfn call(FnOnce<Output>, a: u32)|x\nabcdefghijklmnopqrstuvwxyz0123\n```\n",
             "    {A}fn call(\n  {7}→ {A}FnOnce<Output>,\n  {7}→ {A}a: u32)|x\n"
             "    {A}abcdefghijklmnop\n  {7}→ {A}qrstuvwxyz0123\n",
             wrapAt(20)},
        Case{"Superscripts",
             "x<sup>2</sup>, y<sup>n</sup>, 10<sup>-3</sup>, a<sup>[1]</sup>\n\n<p>mc<sup>2</sup></p>\n",
             "x², yⁿ, 10^-3, a[1]\n\nmc²\n"},
        Case{"DefaultAltTextSaysNothing", "![image](x.png) and <img src=\"z\" alt=\"Image\">\n",
             "{7}[image] {@}and {7}[image]\n"},
        Case{"SummaryMarked", "<details><summary>Show <b>more</b></summary>\n\nHidden.\n</details>\n\nAfter.\n",
             "{D}► {@}Show {D}more\n\nHidden.\n\nAfter.\n"},
        Case{"HeadingLevelSixMarkedLikeThree", "###### Six\n\n**Bold**\n", "{E}■ Six\n\n{D}Bold\n"},
        Case{"CyrillicDigraphs", "Я люблю чай, щука жизнь цех хлеб ЮЛЯ\n",
             "Ya lyublyu chaj, shchuka zhizn' tsekh khleb YULYA\n"},
        Case{"HanAndKanaStandApart", "在Sciter中使用。然后「引用」\n",
             "zai Sciter zhong shi yong. ran hou \"yin yong\"\n"},
        Case{"KanaMeetsHanAndLatin", "日本語のテキストです。これはSciterのドキュメント\n",
             "ri ben yu no tekisuto desu. koreha Sciter no dokyumento\n"}));

// Many narrow columns: laid out up to the viewer's 137 cells, to be read sideways,
// rather than squeezed to the wrap width; every line whole, none folded.
TEST(Markdown, NarrowColumnsAreLaidOutForSidewaysReading) {
  // Eighteen columns with 76 letters in all. At 3 cells of blanks and border for each column and
  // one closing border, the full width is 76 + 54 + 1 = 131 cells, far beyond the default wrap.
  std::string head = "|", delim = "|", row = "|";
  const char* words[] = {"alpha", "beta",   "gamma", "delta", "epsilon", "zeta",    "eta", "theta", "iota",
                         "kappa", "lambda", "mu",    "nu",    "xi",      "omicron", "pi",  "rho",   "sigma"};
  // The header has just the first letter of each word, so the words in the row below set the width
  // of the columns.
  for (const char* w : words) {
    head += std::string(" ") + w[0] + " |";
    delim += "---|";
    row += std::string(" ") + w + " |";
  }
  Converted r = convert(head + "\n" + delim + "\n" + row + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "nothing folded";
  EXPECT_NE(r.text.find("│ alpha │ beta │ gamma │ delta │"), std::string::npos) << r.text;
  std::string border = r.text.substr(0, r.text.find('\n'));
  // Each box character is 3 bytes of UTF-8; the header's colour codes keep it to 270 bytes.
  EXPECT_GT(border.size() / 3, 110u) << border;
  // Only a range is checked. At 131 cells the header would need 18 pairs of four-byte colour codes
  // besides, 275 bytes in all, so the limit of 270 bytes makes the table a little narrower than
  // its words ask for.
  EXPECT_LE(border.size() / 3, 137u) << border;
  // Fewer columns than that still narrow to the wrap width.
  r = convert("| k | v |\n|-|-|\n| a | " + std::string(100, 'w') + " |\n", wrapAt(40));
  // Borders and blanks take 7 of the 40 cells and the first column 1, which leaves 32 for the long
  // word. The border must fill the width exactly, not just stay within it.
  EXPECT_EQ(r.text.substr(0, r.text.find('\n')).size() / 3, 40u) << r.text;
}

// The title bar's text, in its order: --title (the caller's), the front matter, the
// first level-1 heading (Markdown or HTML), a logo opening the document, the first
// heading with a warning, else nothing (the caller takes the file name).
TEST(Markdown, TitleComesFromTheBestPlace) {
  // The warning is compared as a whole, so cases that expect it, like those that expect nothing,
  // must cause no other warning.
  const std::string warn2 = "vrn-pkg: in.md: warning: title taken from a level-2 heading; give --title\n";
  // Each case puts its best source of a title beside weaker ones, so the order of preference is
  // what gets tested. titleGiven says that the caller has its own title: the converter still
  // returns the one it finds, but without the warning.
  struct TitleCase {
    const char* name;
    std::string markdown, title, err;
    bool titleGiven = false;
  } cases[] = {
      {"FrontMatter", "---\ntitle: \"Hacking on Zephyr\"\nlayout: default\n---\n\n## Sub\n", "Hacking on Zephyr", ""},
      {"MetaTitle", "---\nlayout: x\nmetaTitle: Meta title\n---\n\ntext\n", "Meta title", ""},
      {"HtmlLevelOneBeforeAnEarlierLevelTwo", "## Two\n\n<h1>One</h1>\n", "One", ""},
      {"Logo", "<p align=\"center\"><img alt=\"Zephyr - the small wind tool\" src=\"l.png\"></p>\n\n## Install\n",
       "Zephyr - the small wind tool", ""},
      {"LogoInMarkdown", "![Zephyr](logo.png)\n\n## Install\n", "Zephyr", ""},
      {"ImageAsTheHeading", "[![CI](ci.svg)](http://ci)\n\n![libsodium](logo.png)\n============\n\ntext\n", "libsodium",
       ""},
      {"BadgeRowIsNoLogo", "[![A](a.svg)](http://a) [![B](b.svg)](http://b)\n\n## Use\n", "Use", warn2},
      {"OneBadgeIsNoLogo",
       "<a href=\"http://ci\"><img alt=\"Build Status\" src=\"https://travis-ci.org/z.svg\"></a>\n\n## Use\n", "Use",
       warn2},
      {"LogoLinkedToItsSite", "<p><a href=\"https://z.org\"><img alt=\"Zephyr\" src=\"logo.svg\"></a></p>\n\n## Use\n",
       "Zephyr", ""},
      {"ImageAfterTextIsNoLogo", "Intro\n\n![Zephyr](logo.png)\n\n## Use\n", "Use", warn2},
      {"HtmlHeadingWithoutItsAddress", "<h2><a href=\"https://s.com/x\">Supercharge</a></h2>\n", "Supercharge", warn2},
      {"LevelThree", "### Summary\n", "Summary",
       "vrn-pkg: in.md: warning: title taken from a level-3 heading; give --title\n"},
      {"GivenTitleNoWarning", "## Two\n", "Two", "", true},
      {"NothingToTakeItFrom", "text only\n\n[^1]: a note\n", "", ""},
  };
  for (const TitleCase& c : cases) {
    MarkdownStyle st;
    st.titleGiven = c.titleGiven;
    Converted r = convert(c.markdown, st);
    // A failed conversion ends the whole table of cases, while a wrong title or warning is
    // reported and the next case still runs.
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.title, c.title) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The notes at the end have their entry in the index, at the top level.
TEST(Markdown, FootnotesHaveAnIndexEntry) {
  std::vector<uint8_t> text;
  std::vector<PkgIndexEntry> index;
  std::string title;
  const std::string md = "# A\n\n## B\n\nText[^1].\n\n[^1]: The note.\n";
  // Called directly because the raw bytes are needed: the offset in the index would point to the
  // wrong place in the readable form, where a colour code is three characters instead of four
  // bytes.
  convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), MarkdownStyle(), &text, &index,
                  &title);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[2].title, "Notes");
  // Taken from the entry's offset to the end of the text, so the comparison shows both that the
  // entry leads to the line above the notes and that nothing follows them.
  std::string from = readable(std::vector<uint8_t>(text.begin() + index[2].offset, text.end()));
  EXPECT_EQ(from, "{7}────────────────────\n{7}[1] {@}The note.\n");
  EXPECT_EQ(convert("## Only\n\nx[^1]\n\n[^1]: n\n").index[1].title, "Notes") << "not indented below level 2";
}

// When most letters had to be written in Latin letters, one line says the text will
// not read as its language.
TEST(Markdown, MostlyTransliteratedTextIsSaidSo) {
  // The Japanese letters are 10 before the full stop and 10 after it, and "Sciter" adds 6 that
  // need no change: 20 of 26. Punctuation is not counted.
  Converted r = convert("日本語のテキストです。これはSciterのドキュメント\n");
  EXPECT_NE(r.err.find("vrn-pkg: in.md: 20 of 26 letters transliterated; the text will not read as Japanese\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(convert("Привет, мир\n").err.find("9 of 9 letters transliterated; the text will not read as Cyrillic"),
            std::string::npos);
  // Here 6 of 29 letters are rewritten, too few for the message, though the letters themselves are
  // still changed.
  EXPECT_EQ(convert("Mostly Latin words with one Сергей\n").err.find("letters transliterated"), std::string::npos);
}

TEST(Markdown, EveryHeadingIsInTheIndexIndentedByLevel) {
  std::string md =
      "Intro\n\n## First *one*\n\n### Second [link](http://a)\n\n#### Fourth\n\n###### Sixth\n\n"
      "<h3>Html</h3>\n\n## Another\n";
  Converted r = convert(md);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.title, "First one") << "no level 1: the first heading";
  std::vector<std::string> titles;
  for (auto& e : r.index) titles.push_back(e.title);
  // The indentation is two blanks for each level below the document's highest. The highest here is
  // level 2, so level 3 has two blanks and level 6 has eight. Under a level-1 heading, level 3 has
  // four, as LongTitlesAreCutToFit shows.
  EXPECT_EQ(titles, (std::vector<std::string>{"First one", "  Second link", "    Fourth", "        Sixth", "  Html",
                                              "Another"}));
  std::vector<uint8_t> text;
  std::vector<PkgIndexEntry> index;
  std::string title;
  // The same source is converted again for its raw bytes, which convert() does not keep and which
  // the offsets refer to.
  convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), MarkdownStyle(), &text, &index,
                  &title);
  EXPECT_EQ(index[0].offset, 9);  // "Intro", an empty line, then the heading
  // Each entry leads to the start of its heading's line.
  for (auto& e : index) {
    // The line end before the heading takes two bytes, so a smaller offset would make the next
    // lookup read before the text. No heading here is the first line, so each must have one before
    // it.
    ASSERT_GE(e.offset, 2);
    ASSERT_LT(size_t(e.offset), text.size());
    EXPECT_EQ(text[size_t(e.offset) - 2], 13);
    std::string line = readable(std::vector<uint8_t>(text.begin() + e.offset, text.end()));
    line = line.substr(0, line.find('\n'));
    std::string plain;
    for (size_t i = 0; i < line.size(); i++) {
      // Skips the colour letter, and the loop's increment skips the closing brace, which leaves
      // the text as a reader sees it.
      if (line[i] == '{') i += 2;
      else plain += line[i];
    }
    std::string want = e.title.substr(e.title.find_first_not_of(' '));
    // The square is three bytes of UTF-8 and the blank one, hence 4.
    if (plain.compare(0, 4, "■ ") == 0) plain.erase(0, 4);  // the mark of levels 3 to 6
    // Only the beginning is compared, because the line may go on: the heading with a link shows
    // its address in the text but not in the index.
    EXPECT_EQ(plain.substr(0, want.size()), want) << line;
  }
  EXPECT_EQ(convert("# One\n\n## Two\n\n# Three\n").title, "One");
  EXPECT_EQ(convert("text only\n").title, "");
}

TEST(Markdown, LongTitlesAreCutToFit) {
  std::string words;
  for (int i = 0; i < 12; i++) words += "word" + std::to_string(i) + " ";
  Converted r = convert("# x\n\n### " + words + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.index.size(), 2u);
  // The limit of 50 includes the indentation: 4 blanks, seven words with their blanks for 42, one
  // letter and three dots. The title below has no indentation and so keeps an eighth word: 42 + 5
  // + 3.
  EXPECT_EQ(r.index[1].title, "    word0 word1 word2 word3 word4 word5 word6 w...");
  r = convert("## " + words + "\n");
  EXPECT_EQ(r.title, "word0 word1 word2 word3 word4 word5 word6 word7...");
  EXPECT_EQ(r.title.size(), 50u);
}

// One warning per kind of change, at its first place, with what it became; then the count.
TEST(Markdown, WarningsNameEachKindOfChangeOnce) {
  // The columns in the warnings count characters, not bytes: the first "€" is at 5 and the opening
  // quote at 17, although each "€" takes three bytes. The total of 8 is 3 symbols, 2 quotes, 1
  // folded line, 1 invalid byte and 1 emoji.
  std::string md = "fine\nand € here €, ✓ “x”\n\n```\n" + std::string(100, 'c') + "\n```\n\nb\xC3(\n\nok 😀\n";
  Converted r = convert(md);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "vrn-pkg: in.md:2:5: warning: a symbol as its code page 437 look-alike: \"€\" (U+20AC) written as \"EUR\" "
            "(3 in all)\n"
            "vrn-pkg: in.md:2:17: warning: typographic punctuation in its plain form: \"“\" (U+201C) written as "
            "\"\"\" (2 in all)\n"
            "vrn-pkg: in.md:5: warning: a code line wider than the wrap width folded onto lines that begin with "
            "\"→\"\n"
            "vrn-pkg: in.md:8:2: warning: invalid UTF-8 written as \"?\"\n"
            "vrn-pkg: in.md:10:4: warning: a character with no code page 437 form: \"😀\" (U+1F600) written as \"?\"\n"
            "vrn-pkg: in.md: 8 changes of 5 kinds to fit the viewer (--strict refuses them)\n");
  EXPECT_NE(r.text.find("and EUR here EUR, √ \"x\""), std::string::npos) << r.text;
  // 0xC3 opens a two-byte character, but "(" cannot continue it. Only the first byte is replaced,
  // and the bracket stays as text.
  EXPECT_NE(r.text.find("b?(\n"), std::string::npos) << r.text;

  MarkdownStyle strict;
  strict.strict = true;
  // The same source under strict gives the same places and counts, now as errors and with a status
  // of -1.
  r = convert(md, strict);
  EXPECT_EQ(r.status, -1);
  EXPECT_NE(r.err.find("vrn-pkg: in.md:2:5: error: a symbol"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vrn-pkg: in.md: 8 changes of 5 kinds refused under --strict; nothing written\n"),
            std::string::npos)
      << r.err;
  // Strict refuses changes, not markup: headings and emphasis need no replacement, so this source
  // passes without a message.
  r = convert("# Clean\n\nplain *text*\n", strict);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The other kinds, each named where it first happens.
TEST(Markdown, EachKindOfChangeHasItsWarning) {
  // Forty columns of one letter need at least 40 * 4 + 1 = 161 cells. That is more than the
  // viewer's 137, so narrowing the columns cannot help and the rows have to fold.
  std::string wide = "|", delim = "|";
  for (int i = 0; i < 40; i++) {
    wide += " h |";
    delim += "-|";
  }
  struct Case {
    std::string markdown;
    std::string warning;
  } cases[] = {
      {"x\n\n" + wide + "\n" + delim + "\n",
       "in.md:3: warning: a table wider than the wrap width: its rows folded onto lines that begin with \"→\" (3 in "
       "all)\n"},
      {"a " + std::string(90, 'w') + "\n", "in.md:1: warning: a word wider than its line broken across lines\n"},
      {std::string(70, '>') + " deep\n",
       "in.md:1: warning: lists and quotes nested too deep for the line: indentation cut"},
      {"zero\xE2\x80\x8Bwidth\n", "in.md:1:5: warning: an invisible character left out: U+200B left out\n"},
      {"## Þór\n",
       "in.md:1:4: warning: letters code page 437 lacks in Latin letters: \"Þ\" (U+00DE) written as \"TH\"\n"},
  };
  for (const Case& c : cases) {
    Converted r = convert(c.markdown);
    EXPECT_EQ(r.status, 0);
    // The text is searched for, not compared whole, because the line with the count follows and a
    // source may cause other warnings as well.
    EXPECT_NE(r.err.find("vrn-pkg: " + c.warning), std::string::npos) << r.err;
  }
  // Index titles are stored in the code page too, where "ó" is the single byte 0xA2. Only the
  // first letter is spelled out.
  EXPECT_EQ(convert("## Þór\n").index[0].title, "TH\xA2r") << "ó is the code page's own";
}

// Cells and bytes of each stored line, as the viewer counts them.
struct LineSize {
  // A bold "a" that returns to the reader's colour is 1 cell but 11 bytes: two codes of four, the
  // letter and the line end.
  int cells, bytes;
};
// Works on the raw bytes, since the readable form changes their number. Colour codes count as
// bytes without cells, and a line end adds two bytes to the line it closes.
std::vector<LineSize> lineSizes(const std::vector<uint8_t>& t) {
  std::vector<LineSize> out;
  LineSize cur{0, 0};
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '#' && i + 3 < t.size() && t[i + 1] == 0xFF) {
      cur.bytes += 4;
      i += 3;
    } else if (t[i] == 13) {
      cur.bytes += 2;
      out.push_back(cur);
      cur = {0, 0};
      i++;
    } else {
      // A tab counts as 8 cells wherever it stands in the line. The case of 300 tabs therefore has
      // to fold although it has few bytes for its width.
      cur.cells += t[i] == 9 ? 8 : 1;
      cur.bytes++;
    }
  }
  // The text after the last line end counts as a line as well, so a text that ends with one gives
  // a final entry of 0 cells and 0 bytes.
  out.push_back(cur);
  return out;
}

// Lines dense with colour changes wrap on bytes before cells; code and tables too wide
// fold; deep nesting cuts its indentation: every line fits whatever the source.
TEST(Markdown, EveryLineFitsTheViewer) {
  std::string dense;
  // A pair such as "c10 e " takes 6 cells but 14 bytes, as each of its words needs a colour code.
  // About 19 pairs fill 270 bytes at 114 cells, so at a width of 120 the bytes run out first.
  for (int i = 0; i < 80; i++) dense += "`c" + std::to_string(i) + "` *e* ";
  std::string wideTable = "|", delim = "|", row = "|";
  for (int i = 0; i < 50; i++) {
    wideTable += " h |";
    delim += "-|";
    // Every cell has an address of its own, so the table also brings fifty numbered notes after
    // it.
    row += " [v](http://x.org/" + std::to_string(i) + ") |";
  }
  std::string deep;
  // Each item begins two blanks further in than the one before and holds a quote, so the nesting
  // soon needs more indentation than a narrow line has.
  for (int i = 0; i < 40; i++)
    deep += std::string(size_t(2 * i), ' ') + "- > item with words " + std::string(30, 'z') + "\n";
  const std::string sources[] = {
      dense + "\n",
      "para\n\n" + wideTable + "\n" + delim + "\n" + row + "\n",
      deep,
      std::string(200, '>') + " very deep\n",
      "```\n" + std::string(300, '\t') + "\n```\n",
      "- " + std::string(500, 'w') + "\n",
  };
  // From the narrow width used throughout these tests up to 137, where the wrap width and the
  // viewer's limit are the same.
  for (int wrap : {20, 78, 120, 137})
    for (const std::string& md : sources) {
      std::vector<uint8_t> text;
      std::vector<PkgIndexEntry> index;
      std::string title;
      MarkdownStyle st = wrapAt(wrap);
      testing::internal::CaptureStderr();
      int r =
          convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), st, &text, &index, &title);
      // Ends the capture before the ASSERT can leave the test, and drops the warnings, which these
      // sources are bound to cause.
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(r, 0);
      int n = 0;
      for (const LineSize& l : lineSizes(text)) {
        n++;
        // The limit is the viewer's and not the wrap width, because a table with many columns may
        // be laid out wider than the wrap.
        EXPECT_LE(l.cells, 137) << "wrap " << wrap << " line " << n << " of " << md.substr(0, 30);
        EXPECT_LE(l.bytes, 270) << "wrap " << wrap << " line " << n << " of " << md.substr(0, 30);
      }
    }
  // Running text keeps to the wrap width even when colour codes cut it short on bytes.
  Converted r = convert(dense + "\n", wrapAt(120));
  // Breaking a line early because of its bytes loses nothing of the source, so it is not reported
  // as a change.
  EXPECT_EQ(r.err, "");
  size_t start = 0;
  while (start < r.text.size()) {
    size_t end = r.text.find('\n', start);
    std::string line = r.text.substr(start, end - start);
    int cells = 0;
    // The source is plain ASCII, so what is left after the three-character colour marks is one
    // cell for each byte.
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] == '{') i += 2;
      else cells++;
    }
    EXPECT_LE(cells, 120) << line;
    start = end + 1;
  }
}

}  // namespace

namespace {

// Lists, quotes, an alert, tables (one under the lines of a paragraph, which cmark
// places on the paragraph's first line), code, HTML, setext headings, task lists, references
// defined after their use and before, footnotes used before their definitions and
// between them; no paragraph longer than the small pieces below.
const char kManyBlocks[] =
    "Title\n=====\n\nSee [the site][site] and the [manual] too.[^first]\n\n"
    "- one\n- two with [a link](http://example.com/two)\n  - nested *em*\n\n"
    "1. first\n2. second\n\n   more of second\n\n"
    "> [!NOTE]\n> Careful **now**.\n\n> plain quote\n> > deeper\n\n"
    "| a | b |\n|---|:-:|\n| 1 | [x][site] |\n\n"
    "Lines before\na table\n| p | q |\n|---|---|\n| 3 | 4 |\n\n"
    "```c\nint main(void) { return 0; }\n```\n\n"
    "    indented code\n\n"
    "<div><p>Some <b>html</b></p><ul><li>an item<li>another</ul></div>\n\n"
    "[^first]: The first note, with [the site][site].\n\n"
    "Sub heading\n-----------\n\n- [ ] to do\n- [x] done[^second]\n\n"
    "***\n\n"
    "[manual]: http://example.com/manual \"The manual\"\n\n"
    "Text after the definitions, ~~struck~~ and `code`.[^first]\n\n"
    "[^second]: The second note.\n\n"
    "## Last\n\nEnd [SITE].\n\n"
    "[site]: <http://example.com/site>\n";

// Changes nothing but the size of a piece, so two results can differ only because of where the
// source was cut.
Converted convertInPieces(const std::string& md, size_t pieceBytes) {
  MarkdownStyle style;
  style.pieceBytes = pieceBytes;
  return convert(md, style);
}

}  // namespace

// A source is parsed in pieces between its top-level blocks: the stored text, the
// index, the title and the warnings are those of one parse, wherever the cuts fall.
TEST(MarkdownPieces, PiecesGiveWhatOneParseGives) {
  std::string md = kManyBlocks;
  // A piece far larger than the source leaves nothing to cut: this is the single parse that the
  // others are measured against.
  Converted whole = convertInPieces(md, size_t(1) << 30);
  // The reference text is checked first. A link defined on the last line and a note defined after
  // its use must both have been resolved, or equal results below would prove little.
  ASSERT_NE(whole.text.find("http://example.com/site"), std::string::npos) << whole.text;
  ASSERT_NE(whole.text.find("{7}[2] {@}The second note."), std::string::npos) << whole.text;
  // The size grows by a sixteenth each time, 80, 85, 90 and so on, which moves the cuts through
  // the blocks little by little. From 80 up the division gives at least 5, so the loop always
  // advances.
  for (size_t piece = 80; piece < 1600; piece += piece / 16) {
    Converted cut = convertInPieces(md, piece);
    EXPECT_EQ(cut.text, whole.text) << "pieces of " << piece;
    EXPECT_EQ(cut.err, whole.err) << "pieces of " << piece;
    EXPECT_EQ(cut.title, whole.title) << "pieces of " << piece;
    // The lengths must agree before the entries are compared by position.
    ASSERT_EQ(cut.index.size(), whole.index.size()) << "pieces of " << piece;
    for (size_t i = 0; i < cut.index.size(); i++) {
      EXPECT_EQ(cut.index[i].title, whole.index[i].title) << "pieces of " << piece;
      // Offsets run through the whole text, so one piece that came out longer or shorter would
      // shift every entry after it.
      EXPECT_EQ(cut.index[i].offset, whole.index[i].offset) << "pieces of " << piece;
    }
  }
}

// The logo's title, a badge row's notes, the notes' index entry and a long paragraph of
// badges come out the same wherever the cuts fall.
TEST(MarkdownPieces, BadgesLogoAndNotesAcrossPieces) {
  std::string badges;
  // No empty line stands between the badges, so the forty form one paragraph. Their links repeat
  // after seven, which makes the note numbers depend on addresses met in earlier pieces.
  for (int i = 0; i < 40; i++)
    badges += "[![b" + std::to_string(i) + "](https://img.shields.io/b" + std::to_string(i) + ".svg)](https://ci.org/" +
              std::to_string(i % 7) + ")\n";
  std::string md = "<p align=\"center\"><img alt=\"Zephyr\" src=\"logo.png\"></p>\n\n" + badges +
                   "words after the badges[^n].\n\n<h2><a href=\"https://z.org\">Start</a></h2>\n\n"
                   "x<sup>2</sup> and ![image](i.png)\n\n[^n]: The note.\n";
  Converted whole = convertInPieces(md, size_t(1) << 30);
  EXPECT_EQ(whole.title, "Zephyr");
  // The address ending in 6 is the seventh to appear and gets number 7. Later badges use the same
  // seven numbers again, so there must be no eighth.
  ASSERT_NE(whole.text.find("{7}[7] https://ci.org/6\n"), std::string::npos) << whole.text;
  EXPECT_EQ(whole.text.find("{7}[8] "), std::string::npos) << "one number for each address";
  ASSERT_EQ(whole.index.size(), 2u);
  EXPECT_EQ(whole.index[1].title, "Notes");
  // At 64 bytes a piece has room for about one badge line, so the paragraph is cut many times
  // over; the larger sizes cut it less often and at other places.
  for (size_t piece : {size_t(64), size_t(200), size_t(700)}) {
    Converted cut = convertInPieces(md, piece);
    EXPECT_EQ(cut.text, whole.text) << "pieces of " << piece;
    EXPECT_EQ(cut.title, whole.title) << "pieces of " << piece;
    ASSERT_EQ(cut.index.size(), whole.index.size()) << "pieces of " << piece;
    for (size_t i = 0; i < cut.index.size(); i++) EXPECT_EQ(cut.index[i].offset, whole.index[i].offset);
  }
}

// A paragraph longer than a piece, on many lines or on one, goes on across the cuts as
// one paragraph wrapped as one; a warning inside it names its own line.
TEST(MarkdownPieces, ALongParagraphStaysOneParagraph) {
  std::string lines, oneLine;
  for (int i = 0; i < 3000; i++) {
    // The numbers and the added "s" repeat at different intervals, so word lengths vary along the
    // paragraph and a wrap that started afresh at a cut would show.
    std::string word = "word" + std::to_string(i % 97) + (i % 13 == 0 ? "s" : "");
    lines += word + (i % 7 == 6 ? "\n" : " ");
    oneLine += word + " ";
  }
  for (const std::string& para : {lines, oneLine}) {
    // The quotes after the paragraph cause a warning, and its line number has to count the lines
    // of every piece before it: 433 when the 3000 words stand seven to a line, 5 when they stand
    // on one.
    std::string md = "# Top\n\n" + para + "\n\nAfter \xE2\x80\x9Cquoted\xE2\x80\x9D.\n";
    Converted whole = convertInPieces(md, size_t(1) << 30);
    for (size_t piece : {size_t(100), size_t(1000), size_t(4096)}) {
      Converted cut = convertInPieces(md, piece);
      EXPECT_EQ(cut.text, whole.text) << "pieces of " << piece;
      EXPECT_EQ(cut.err, whole.err) << "pieces of " << piece;
    }
  }
}

// HTML nested deeper than the layout follows: the deeper tags are left out before the
// HTML parser reads them (its time grows with the nesting's square), their text goes
// on as running text, and one warning says so.
TEST(MarkdownHtml, DeepNestingIsKeptFlatWithOneWarning) {
  // The unit is repeated without a closing tag, so each repetition goes deeper. The counts run
  // from just over the limit of 200 to about a mebibyte of tags, where a cost growing with the
  // square of the depth would be felt.
  struct Case {
    const char* name;
    const char* unit;
    int count;
  } cases[] = {
      {"300 div", "<div>", 300},      {"20,000 div", "<div>", 20000},
      {"40,000 div", "<div>", 40000}, {"table rows and cells", "<table><tr><td>", 20000},
      {"ul li", "<ul><li>", 131072},  {"blockquote", "<blockquote>", 87381},
      {"li ul", "<li><ul>", 100000},
  };
  for (const Case& c : cases) {
    std::string md;
    for (int i = 0; i < c.count; i++) md += c.unit;
    // The text comes after the last tag, at the deepest point, and so shows whether words under
    // tags that were left out are kept.
    md += "deep words\n";
    Converted r = convert(md);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_NE(r.text.find("deep words"), std::string::npos) << c.name;
    // A kind of change that happens more than once has its count before the line end. The text
    // here ends without one, so the warning must have been given for a single change.
    std::string warning =
        "in.md:1: warning: HTML elements nested deeper than 200: the deeper ones' text kept as running "
        "text\n";
    EXPECT_NE(r.err.find("vrn-pkg: " + warning), std::string::npos) << c.name << ": " << r.err;
  }
}

// Long runs of elements that close themselves or each other are no nesting: lists of
// unclosed items, paragraphs, rows and cells, definitions, and siblings.
TEST(MarkdownHtml, ImplicitlyClosedElementsAreNoNesting) {
  // Numbers each copy: the unit "<li>item " twice gives "<li>item 0<li>item 1". The last of 2000
  // ends in 1999, which is what the final check looks for.
  auto repeat = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += unit + std::to_string(i);
    return s;
  };
  const std::string cases[] = {
      "<ul>" + repeat("<li>item ", 2000) + "</ul>",
      "<div>" + repeat("<p>para ", 2000) + "</div>",
      "<table>" + repeat("<tr><td>cell <td>", 2000) + "</table>",
      "<dl>" + repeat("<dt>term <dd>", 2000) + "</dl>",
      "<div>" + repeat("<b>bold</b> <span>x</span>", 2000) + "</div>",
      "<ol>" + repeat("<li><p>item <b>b</b> ", 2000) + "</ol>",
      repeat("<h2>head ", 2000),
  };
  for (const std::string& html : cases) {
    Converted r = convert(html + "\n");
    // Two thousand elements are ten times the limit. If those left open were counted as parents of
    // the next ones, the warning would be there.
    EXPECT_EQ(r.err.find("nested deeper"), std::string::npos) << html.substr(0, 40) << ": " << r.err;
    EXPECT_NE(r.text.find("1999"), std::string::npos) << html.substr(0, 40);
  }
}

// A table under the lines of a paragraph, longer than a piece: cmark places the table on
// the paragraph's first line, so no cut falls between them and the piece grows.
TEST(MarkdownPieces, ATableUnderAParagraphIsOnePiece) {
  // No empty line separates the two lines of text from the table, so the rows cannot be parsed
  // without them. The 200 rows are many times the piece of 100 bytes used below.
  std::string md = "Lines before\na table\n| p | q |\n|---|---|\n";
  for (int i = 0; i < 200; i++) md += "| " + std::to_string(i) + " | x |\n";
  md += "\nAfter.\n";
  Converted whole = convertInPieces(md, size_t(1) << 30);
  Converted cut = convertInPieces(md, 100);
  EXPECT_EQ(cut.text, whole.text);
  // The last row must be there, or two texts cut short in the same way would count as equal.
  EXPECT_NE(cut.text.find("199"), std::string::npos);
}
