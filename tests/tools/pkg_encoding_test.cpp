// vrn-pkg --encoding: which sources auto stores in UTF-8, what UTF-8 text looks like
// (every character as written, NFC, lines wrapped by cells with CJK breaks and kinsoku),
// and the header texts and dump that go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/doc_format.h"
#include "format/plain_text.h"
#include "platform/cp437.h"
#include "platform/unicode_text.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/pkg_fixture.h"
#include "tools/pkg_index.h"
#include "tools/pkg_markdown.h"
#include "tools/pkg_markup.h"
#include "tools/pkg_raw_lines.h"

namespace {

using vrn_test::PrintTo;

struct Stored {
  std::string text;  // the stored bytes, CR LF as \n, colour codes left out
  std::vector<PkgIndexEntry> index;
  std::string title;
};

Stored convertUtf8(const std::string& md, int wrap = 78) {
  MarkdownStyle st;
  st.utf8 = true;
  st.wrap = wrap;
  std::vector<uint8_t> text;
  Stored s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      convertMarkdown("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), st, &text, &s.index, &s.title),
      0);
  testing::internal::GetCapturedStderr();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '#' && i + 3 < text.size() && text[i + 1] == 0xFF) i += 3;
    else if (text[i] == 13) s.text += '\n', i++;
    else s.text += char(text[i]);
  }
  return s;
}

std::vector<std::string> linesOf(const std::string& t) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(t.substr(start, nl - start));
  return out;
}

struct AutoCase {
  const char* name;
  const char* md;
  bool utf8;
};

class AutoEncoding : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoEncoding, TakesUtf8OnlyWhenCodePage437WouldLoseSomething) {
  const std::string md = GetParam().md;
  EXPECT_EQ(markdownNeedsUtf8("in.md", reinterpret_cast<const uint8_t*>(md.data()), md.size(), MarkdownStyle()),
            GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AutoEncoding,
    testing::Values(
        AutoCase{"Ascii", "# Title\n\nplain words\n", false}, AutoCase{"GermanUmlauts", "Größe und Übermaß\n", false},
        AutoCase{"TypographicPunctuation", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 dash \xE2\x80\xA6\n", false},
        AutoCase{"SymbolLookAlike", "\xE2\x9C\x93 done\n", false}, AutoCase{"Russian", "Привет, мир\n", true},
        AutoCase{"Japanese", "こんにちは\n", true}, AutoCase{"PolishLetter", "zażółć\n", true},
        AutoCase{"UnknownSymbolInCode", "`\xE2\x9D\xAF run`\n", true}),
    CaseName());

TEST(Utf8Text, KeepsEveryCharacterInNfc) {
  Stored s = convertUtf8("# Заголовок\n\nЁлка и e\xCC\x81ж, 中文, ❯ ⌘\n");
  EXPECT_NE(s.text.find("Ёлка и \xC3\xA9ж, 中文, ❯ ⌘"), std::string::npos) << s.text << " (e + acute composed)";
  EXPECT_EQ(s.title, "Заголовок");
  ASSERT_EQ(s.index.size(), 1u);
  EXPECT_EQ(s.index[0].title, "Заголовок");
  // The heading's rule is as wide as the heading in cells, drawn in Unicode.
  EXPECT_NE(s.text.find("Заголовок\n═════════\n"), std::string::npos) << s.text;
}

// A title over 50 bytes is cut before a letter: never between a letter and its marks,
// nor inside a conjunct. Letters of three bytes, so that the cut falls on the second
// byte of ป's vowel (Thai), न's vowel sign (Devanagari) or right after क's virama.
TEST(Utf8Text, ALongTitleIsCutBeforeALetterWithItsMarks) {
  struct Cut {
    int before;  // letters before the cut one
    std::string letter;
  };
  for (const Cut& c : {Cut{14, "ปู่"}, Cut{14, "नि"}, Cut{13, "क्ष"}}) {
    std::string head;
    for (int i = 0; i < c.before; i++) head += "ก";
    Stored s = convertUtf8("# " + head + c.letter + "ทางเลือกอื่น\n\ntext\n");
    EXPECT_EQ(s.title, head + "...") << c.letter;
    ASSERT_EQ(s.index.size(), 1u);
    EXPECT_EQ(s.index[0].title, head + "...") << c.letter;
  }
}

TEST(Utf8Text, WrapsByCellsAndBreaksCjkBetweenCharacters) {
  std::string para;
  for (int i = 0; i < 30; i++) para += "日本語";
  Stored s = convertUtf8(para + "\n", 40);
  std::vector<std::string> lines = linesOf(s.text);
  ASSERT_GE(lines.size(), 4u);
  for (const std::string& l : lines) EXPECT_LE(utf8Cells(l.data(), l.size()), 40) << l;
  EXPECT_EQ(utf8Cells(lines[0].data(), lines[0].size()), 40) << "CJK fills the line without blanks";
  // Cyrillic: one cell a letter, two bytes a letter; words wrap at blanks.
  std::string words;
  for (int i = 0; i < 20; i++) words += "слово ";
  lines = linesOf(convertUtf8(words + "\n", 40).text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "слово слово слово слово слово слово");
}

TEST(Utf8Text, NoLineStartsWithClosingPunctuation) {
  // At width 20 every line but the last holds 10 ideographs; put 。 and 」 where a plain
  // character break would start a line with them.
  for (const char* closing : {"。", "、", "」", "ー"}) {
    std::string para = std::string("一二三四五六七八九十") + closing + "一二三四五六七八九十";
    std::vector<std::string> lines = linesOf(convertUtf8(para + "\n", 20).text);
    ASSERT_GE(lines.size(), 2u) << closing;
    for (const std::string& l : lines) EXPECT_NE(l.rfind(closing, 0), 0u) << closing << " starts: " << l;
    for (const std::string& l : lines) EXPECT_LE(utf8Cells(l.data(), l.size()), 20) << l;
  }
  std::vector<std::string> lines = linesOf(convertUtf8("一二三四五六七八九「十一二三」\n", 20).text);
  for (const std::string& l : lines) EXPECT_FALSE(l.size() >= 3 && l.substr(l.size() - 3) == "「") << l;
}

TEST(Utf8Text, EveryLineFitsTheViewersCellsAndBytes) {
  std::string dense, devanagari;
  for (int i = 0; i < 200; i++) dense += "`ж" + std::to_string(i) + "` *語* ";
  for (int i = 0; i < 400; i++) devanagari += "क्षि";  // marks on every base: many bytes a cell
  for (const std::string& md : {dense + "\n", devanagari + "\n", "```\n" + std::string(300, 'x') + "中\n```\n"}) {
    Stored s = convertUtf8(md, 137);
    for (const std::string& l : linesOf(s.text)) {
      EXPECT_LE(utf8Cells(l.data(), l.size()), 137);
      EXPECT_LE(int(l.size()) + 2, kUtf8LineBytes + 0) << "with colour codes dropped";
    }
  }
}

TEST(PkgEncoding, DumpSaysTheEncodingAndKeepsTitleAndIndex) {
  TempDir dir;
  writeFile(dir / "ru.md", "# Руководство\n\nТекст на русском.\n");
  writeFile(dir / "de.md", "# Anleitung\n\nÄrger über Öl.\n");
  struct {
    const char* source;
    std::vector<std::string> opts;
    const char* encoding;
    const char* title;
  } cases[] = {{"ru.md", {}, "utf-8", "Руководство"},
               {"de.md", {}, "cp437", "Anleitung"},
               {"de.md", {"--encoding", "utf-8"}, "utf-8", "Anleitung"},
               {"ru.md", {"--encoding", "cp437"}, "cp437", "Rukovodstvo"},
               {"de.md", {"--title", "Титул"}, "utf-8", "Титул"}};
  for (auto& c : cases) {
    std::vector<std::string> args = {"doc", "--markdown", "--out", dir / "out.exe"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.push_back(dir / c.source);
    RunResult r = runPkg(args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = parseDump(runPkg({"dump", dir / "out.exe"}).out);
    EXPECT_EQ(dumpValue(d, "encoding"), c.encoding) << c.source;
    EXPECT_EQ(dumpValue(d, "title"), c.title) << c.source;
    EXPECT_EQ(dumpValue(d, "lineLimits"), "valid");
    EXPECT_EQ(dumpValue(d, "flags").find("DOC_UTF8") != std::string::npos, std::string(c.encoding) == "utf-8");
  }
  RunResult text = runPkg({"dump", "--text", "--utf8", dir / "out.exe"});
  EXPECT_NE(text.out.find("Ärger über Öl."), std::string::npos) << text.out;
  RunResult bad = runPkg({"doc", "--markdown", "--encoding", "latin1", "--out", dir / "x.exe", dir / "de.md"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--encoding takes auto, cp437 or utf-8"), std::string::npos) << bad.err;
}

TEST(PkgEncoding, RawAndMarkupSourcesInUtf8) {
  TempDir dir;
  writeFile(dir / "raw.txt", "Строка один\r\nСтрока два\r\n");
  writeFile(dir / "raw.idx", "0\tНачало\n");
  RunResult r = runPkg(
      {"doc", "--raw", "--encoding", "utf-8", "--index", dir / "raw.idx", "--out", dir / "raw.exe", dir / "raw.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto d = parseDump(runPkg({"dump", dir / "raw.exe"}).out);
  EXPECT_EQ(dumpValue(d, "encoding"), "utf-8");
  EXPECT_EQ(dumpValue(d, "index"), "0\tНачало");
  EXPECT_EQ(runPkg({"dump", "--text", dir / "raw.exe"}).out, "Строка один\r\nСтрока два\r\n");
  writeFile(dir / "doc.txt", "{index Глава}Глава 中文\n");
  r = runPkg({"doc", "--encoding", "utf-8", "--out", dir / "m.exe", dir / "doc.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(runPkg({"dump", "--text", "--utf8", dir / "m.exe"}).out, "Глава 中文\n");
  // Without it the markup source is code page 437, as before.
  r = runPkg({"doc", "--out", dir / "m2.exe", dir / "doc.txt"});
  EXPECT_EQ(r.status, 1);
}

}  // namespace

namespace {

// The raw line scan and the plain form fed a UTF-8 text in pieces of every size: a
// character cut at any piece's end counts as it does whole.
TEST(Utf8Pieces, EveryCutGivesTheWholeTextsResult) {
  std::string wide;
  for (int i = 0; i < 69; i++) wide += "語";  // 138 cells: over the limit by one
  std::string text = "Строка\r\n" + std::string("#\xFF") + "E@日本語" + "\xFF#" + "\r\n" + wide + "\r\n" +
                     std::string(130, 'a') + "é" + "\r\ntail";
  auto scan = [&](size_t piece) {
    RawLineScan s;
    rawScanBegin(&s, true);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size(); i += piece) rawScanFeed(&s, p + i, std::min(piece, text.size() - i));
    rawScanLines(&s);
    std::string r;
    for (const RawLineOver& o : s.over) r += std::to_string(o.line) + ":" + std::to_string(o.cells) + " ";
    return r;
  };
  auto plain = [&](size_t piece) {
    PlainTextState s;
    plainTextBegin(&s, true);
    std::string out;
    std::vector<char> buf(plainTextRoom(text.size()));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size(); i += piece) {
      size_t n = std::min(piece, text.size() - i);
      out.append(buf.data(), plainTextFeed(&s, p + i, n, buf.data()));
    }
    out.append(buf.data(), plainTextEnd(&s, buf.data()));
    return out;
  };
  const std::string whole = scan(text.size()), wholePlain = plain(text.size());
  EXPECT_EQ(whole, "3:138 ") << "only the line of 69 wide characters is over the limit";
  EXPECT_EQ(wholePlain, "Строка\n日本語\n" + wide + "\n" + std::string(130, 'a') + "é\ntail");
  for (size_t piece = 1; piece <= 8; piece++) {
    EXPECT_EQ(scan(piece), whole) << piece;
    EXPECT_EQ(plain(piece), wholePlain) << piece;
  }
}

}  // namespace

namespace {

// A UTF-8 document keeps the superscripts and subscripts that have a form; what has
// none reads as in code page 437. The title and marks come out in UTF-8 too.
TEST(Utf8Text, SuperscriptsSubscriptsAndMarks) {
  Stored s = convertUtf8(
      "---\ntitle: Заметки\n---\n\nx<sup>2</sup> 10<sup>-3</sup> H<sub>2</sub>O a<sup>[1]</sup> y<sup>n</sup>\n\n"
      "### Деталь\n\n<details><summary>Ещё</summary>\n\nx\n\n</details>\n");
  EXPECT_EQ(linesOf(s.text)[0], "x² 10⁻³ H₂O a[1] yⁿ");
  EXPECT_EQ(linesOf(s.text)[2], "■ Деталь");
  EXPECT_EQ(linesOf(s.text)[4], "► Ещё");
  EXPECT_EQ(s.title, "Заметки");
}

}  // namespace
