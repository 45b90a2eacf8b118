// vrn-pkg doc and dump from the outside: what goes in comes back, and bad input is
// refused with one message, status 1 and no output file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <string>

#include "format/byte_scan.h"
#include "format/file_sum.h"
#include "format/le.h"
#include "format/seal.h"
#include "tests/support/fat_mount.h"
#include "tests/support/files.h"
#include "tests/support/pkg_fixture.h"
#include "tests/support/test_environment.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

// A failed dump is recorded as a test failure but does not stop the caller, which then compares
// whatever was printed.
std::string dumpText(const std::string& doc) {
  RunResult r = runPkg({"dump", "--text", doc});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// 4096 bytes are 256 glyphs of 16 rows, one byte a row. The generator's sequence is fixed by the
// C++ standard, so a seed gives the same font on every machine.
std::string glyphs(uint32_t seed) {
  std::mt19937 g(seed);
  std::string s(4096, 0);
  for (auto& c : s) c = char(g());
  return s;
}

// The length 4 is given because the header holds a zero byte, at which a string made from the bare
// literal would end.
std::string psf1(const std::string& font) { return std::string("\x36\x04\x00\x10", 4) + font; }

// Builds a PSF2 file: a 32-byte header of little-endian fields, the glyphs, and two bytes standing
// for a Unicode table. A glyph takes height times the bytes per row, the width rounded up to whole
// bytes: 16 * ((8 + 7) / 8) = 16. The table at the end means a reader must take the glyphs by
// count, not up to the end of the file.
std::string psf2(const std::string& font, uint32_t count = 256, uint32_t height = 16, uint32_t width = 8) {
  // The bytes not set here or below stay zero, the version field at offset 4 among them.
  uint8_t h[32] = {0x72, 0xB5, 0x4A, 0x86};
  writeLe32(h + 8, 32);
  writeLe32(h + 12, 1);  // has a Unicode table, which is not used
  writeLe32(h + 16, count);
  writeLe32(h + 20, height * ((width + 7) / 8));
  writeLe32(h + 24, height);
  writeLe32(h + 28, width);
  return std::string(reinterpret_cast<char*>(h), 32) + font + std::string("\x41\xFF", 2);
}

TEST(PkgDoc, EveryOptionRoundTripsThroughDumpAndReader) {
  TempDir dir;
  std::string font = glyphs(11);
  writeFile(dir / "font.raw", font);
  // The second line must not become part of the password; the digest below is computed from "open
  // sesame" alone.
  writeFile(dir / "pw", "open sesame\nsecond line is ignored\n");
  // Every language entry at its full length, written in UTF-8.
  std::string lang = "# a comment\n\n";
  std::vector<std::string> texts;
  for (int i = 0; i < kLanguageEntries; i++) {
    // size - 1 letters and one é fill an entry to its limit of size characters, while the UTF-8
    // text is one byte longer. A limit counted in bytes would refuse it. The letter changes with
    // i, so texts swapped between neighbouring entries are noticed.
    std::string t = std::string(size_t(kLanguageLayout[i].size) - 1, char('A' + i % 26)) + "\xC3\xA9";  // é
    lang += std::string(kLanguageLayout[i].name) + "=" + t + "\n";
    texts.push_back(t);
  }
  writeFile(dir / "lang.txt", lang);
  std::string doc =
      buildProbeDocument(dir, "{index Top}First line\nSecond {#E1}line{#}\n{index- Heading}\nLast\n",
                         {"--title", "Grüße aus der Dokumentation", "--exit-note", "Thank you for reading",
                          "--text-colors", "11,1", "--bar-colors", "0,7", "--print", "--notice", "--password-file",
                          dir / "pw", "--font", (dir / "font.raw"), "--language", dir / "lang.txt"});
  RunResult r = runPkg({"dump", doc});
  ASSERT_EQ(r.status, 0) << r.err;
  auto d = parseDump(r.out);
  EXPECT_EQ(dumpValue(d, "title"), "Grüße aus der Dokumentation");
  EXPECT_EQ(dumpValue(d, "exitNote"), "Thank you for reading");
  EXPECT_EQ(dumpValue(d, "flags"), "0xBC DOC_PRINT DOC_FONT DOC_NOTICE DOC_PASSWORD DOC_EXIT_NOTE");
  EXPECT_EQ(dumpValue(d, "textColors"), "11,1");
  EXPECT_EQ(dumpValue(d, "barColors"), "0,7");
  // The count is the number of stored line ends plus one. The four line ends here give 5, the
  // empty line after the last one included.
  EXPECT_EQ(dumpValue(d, "totalLines"), "5");
  // Two index entries of 54 bytes each.
  EXPECT_EQ(dumpValue(d, "indexSize"), "108");
  EXPECT_EQ(dumpValue(d, "languageSize"), "1226");
  EXPECT_EQ(dumpValue(d, "headerCheck"), "valid");
  EXPECT_EQ(dumpValue(d, "languageCheck"), "valid");
  EXPECT_EQ(dumpValue(d, "seal"), "intact");
  std::vector<std::string> index;
  for (auto& p : d)
    if (p.first == "index") index.push_back(p.second);
  // {index Top} leads to offset 0, where its line starts. {index- Heading} is a heading without a
  // target and is listed with -1.
  EXPECT_EQ(index, (std::vector<std::string>{"0\tTop", "-1\tHeading"}));
  for (int i = 0; i < kLanguageEntries; i++) EXPECT_EQ(dumpValue(d, kLanguageLayout[i].name), texts[size_t(i)]);
  // {#E1} is stored as # \xFF and two colour digits, {#} as \xFF #. The index entries leave
  // nothing in the text, so the line of {index- Heading} is empty.
  EXPECT_EQ(dumpText(doc),
            "First line\r\nSecond #\xFF"
            "E1line\xFF#\r\n\r\nLast\r\n");
  RunResult f = runPkg({"dump", "--font", doc});
  EXPECT_EQ(f.out, font);

  // The reader sees the same, and the password digest is the stored check value.
  ASSERT_EQ(openDocument(doc), 0);
  // The text follows the header of 132 bytes, the language block, the font and the index, so its
  // start is the document's offset plus all four sizes.
  EXPECT_EQ(gViewer.textStart, int32_t(gSealRecord.documentOffset) + 132 + 1226 + 4096 + 108);
  EXPECT_EQ(std::to_string(gViewer.textStart), dumpValue(d, "textStart"));
  // Room for the 50 characters that can be typed and a terminator; the rest of the array is zero.
  char pw[51] = "open sesame";
  EXPECT_EQ(int32_t(gDocument.header.checkValue),
            documentPasswordDigest(pw, gDocument.header.storedKeyA, gDocument.header.storedKeyB));
  // One letter in the other case must already change the digest.
  char wrong[51] = "open sesamE";
  EXPECT_NE(int32_t(gDocument.header.checkValue),
            documentPasswordDigest(wrong, gDocument.header.storedKeyA, gDocument.header.storedKeyB));
  RunResult p = runProgram({doc});
  EXPECT_EQ(p.status, 0) << p.out << p.err;
  // Entry 43 is filled with the letter 43 % 26 = 17 places after A, which is R. 22 of them and the
  // é, byte 0x82 in code page 437, make up its 23 characters.
  EXPECT_NE(p.out.find("keyHelp22: " + std::string(22, 'A' + 43 % 26) + "\x82"), std::string::npos) << p.out;
}

// Without options the language block is still written, with its built-in texts. There is no font
// and no index, so the text starts right after the header and that block.
TEST(PkgDoc, DefaultsWithoutOptions) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "plain\n", {});
  auto d = parseDump(runPkg({"dump", doc}).out);
  EXPECT_EQ(dumpValue(d, "title"), "");
  EXPECT_EQ(dumpValue(d, "flags"), "0x00");
  EXPECT_EQ(dumpValue(d, "indexSize"), "0");
  EXPECT_EQ(dumpValue(d, "escLabel"), "Exit");
  EXPECT_EQ(dumpValue(d, "textStart"), std::to_string(std::stoll(dumpValue(d, "documentOffset")) + 132 + 1226));
}

TEST(PkgDoc, FontFormats) {
  std::string font = glyphs(12);
  // Two of the files are raw fonts whose first four bytes happen to be a PSF header. They are 4096
  // bytes long, the exact size of a raw font, and that size has to decide before the header does.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {{"raw", font},
               {"psf1", psf1(font)},
               {"psf2", psf2(font)},
               {"raw starting like PSF1", std::string("\x36\x04\x00\x10", 4) + font.substr(4)},
               {"raw starting like PSF2", std::string("\x72\xB5\x4A\x86", 4) + font.substr(4)}};
  for (auto& c : cases) {
    TempDir dir;
    writeFile(dir / "f", c.file);
    std::string doc = buildProbeDocument(dir, "x", {"--font", dir / "f"});
    // A file of 4096 bytes comes back whole, its first four bytes included. The PSF files are
    // longer, 4100 and 4130 bytes, and come back as the bare glyphs.
    EXPECT_EQ(runPkg({"dump", "--font", doc}).out, c.file.size() == 4096 ? c.file : font) << c.name;
  }
}

TEST(PkgDoc, RawSourceAndIndexAreStoredAsGiven) {
  TempDir dir;
  std::string text =
      "Raw \xFF#text\r\nwith codes #\xFF"
      "A1\r\nlone\nLF\r\n";
  // Offset 12 is the start of the second line: 10 bytes of "Raw \xFF#text" and CR LF. The ═ is
  // given in UTF-8 and comes back so from the dump. The empty line at the end adds no entry.
  writeFile(dir / "index", "0\tStart\n-1\tNo target\n12\tSecond \xE2\x95\x90 line\n\n");
  std::string doc = buildProbeDocument(dir, text, {"--index", dir / "index"}, true);
  EXPECT_EQ(dumpText(doc), text);
  auto d = parseDump(runPkg({"dump", doc}).out);
  // Three CR LF make four lines; the lone LF inside the third line does not count as a line end.
  EXPECT_EQ(dumpValue(d, "totalLines"), "4");
  std::vector<std::string> index;
  for (auto& p : d)
    if (p.first == "index") index.push_back(p.second);
  EXPECT_EQ(index, (std::vector<std::string>{"0\tStart", "-1\tNo target", "12\tSecond ═ line"}));
}

TEST(PkgDoc, MarkupConversion) {
  // A reset is normally stored as \xFF #. After a literal ! that would form "!\xFF", the hidden
  // mark, and after a literal # it would form "#\xFF", the start of a colour code. In both places
  // the code for the current colours, #\xFF@@, is stored instead.
  struct Case {
    const char* name;
    std::string source, text;
    // One more than the line ends, so "a\r\nb\n" counts 3 with the empty line after its last line
    // end.
    int totalLines;
  } cases[] = {
      {"LF", "a\nb", "a\r\nb", 2},
      {"CR LF and a final line end", "a\r\nb\n", "a\r\nb\r\n", 3},
      {"colour change and reset", "{#E1}x{#}",
       "#\xFF"
       "E1x\xFF#",
       1},
      {"current colours", "{#@@}x", "#\xFF@@x", 1},
      {"reset after a literal !", "!{#}", "!#\xFF@@", 1},
      {"reset after a literal #", "#{#}", "##\xFF@@", 1},
      {"hidden mark", "{!}a",
       "!\xFF"
       "a",
       1},
      {"literal brace", "{{x} }", "{x} }", 1},
      {"tab and code page 437", "\t\xC3\xBC\xE2\x95\x90\xE2\x98\xBA", "\t\x81\xCD\x01", 1},
      {"byte order mark", "\xEF\xBB\xBFx", "x", 1},
      {"index entries write nothing", "{index A}a{index B}\n", "a\r\n", 2},
  };
  for (auto& c : cases) {
    TempDir dir;
    std::string doc = buildProbeDocument(dir, c.source, {});
    EXPECT_EQ(dumpText(doc), c.text) << c.name;
    EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", doc}).out), "totalLines"), std::to_string(c.totalLines)) << c.name;
  }
}

// doc --plain: the text as it stands, braces literal, characters in their closest form,
// tabs to stops of 8, lines over the wrap width broken at a blank under their indentation.
TEST(PkgDoc, PlainTextSource) {
  // Tab stops count characters, not bytes: "Café ч" is 6 cells in 8 bytes, so the tab after it
  // adds two blanks. With --wrap 20 the first line "  one two three four" fits exactly. In the
  // last case the blanks at the line's end are dropped, the form feed leaves an empty line, and
  // the missing final line end is added.
  struct Case {
    const char* name;
    std::string source, text;
    std::vector<std::string> options;
  } cases[] = {
      {"braces literal", "{bold} {index x} {{\n", "{bold} {index x} {{\r\n", {}},
      {"tabs to stops", "a\tb\n\tc\n", "a       b\r\n        c\r\n", {}},
      {"closest forms in code page 437",
       "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC \xD1\x87\n",
       "Caf\x82 -- EUR ch\r\n",
       {"--encoding", "cp437"}},
      {"a letter code page 437 lacks keeps the text in UTF-8",
       "Caf\xC3\xA9 \xD1\x87\t|\n",
       "Caf\xC3\xA9 \xD1\x87  |\r\n",
       {}},
      {"wrapped at a blank under the indentation",
       "  one two three four five six seven eight nine\n",
       "  one two three four\r\n  five six seven\r\n  eight nine\r\n",
       {"--wrap", "20"}},
      {"a word wider than the line is cut",
       std::string(25, 'w') + "\n",
       std::string(20, 'w') + "\r\n" + std::string(5, 'w') + "\r\n",
       {"--wrap", "20"}},
      {"short lines keep their blanks", "a    b  \r\n\x0c\nend", "a    b\r\n\r\nend\r\n", {}},
  };
  for (auto& c : cases) {
    TempDir dir;
    writeFile(dir / "notes.txt", c.source);
    // Built by hand because the title is checked below: it comes from the source's name, notes.txt
    // without its ending.
    std::vector<std::string> args = {"doc", "--viewer", probePath(), "--out", dir / "D.EXE", "--plain"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "notes.txt");
    RunResult r = runPkg(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(dumpText(dir / "D.EXE"), c.text) << c.name;
    auto dump = parseDump(runPkg({"dump", dir / "D.EXE"}).out);
    EXPECT_EQ(dumpValue(dump, "title"), "notes") << c.name;
    EXPECT_EQ(dumpValue(dump, "indexSize"), "0") << c.name;
  }
  TempDir dir;
  writeFile(dir / "n.txt", "the euro \xE2\x82\xAC\n");
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", "--plain", dir / "n.txt"});
  EXPECT_NE(r.err.find("n.txt:1:10: warning: a symbol as its code page 437 look-alike"), std::string::npos) << r.err;
  // The first run built an output. It has to go, or the check after the --strict run would find
  // the old file.
  unlink((dir / "D.EXE").c_str());
  r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", "--plain", "--strict", dir / "n.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fileExists(dir / "D.EXE"));
}

// A source named for Markdown is read as Markdown, and says so; brace markup that
// fails and looks like Markdown suggests --markdown.
TEST(PkgDoc, TheSourceNameChoosesMarkdown) {
  TempDir dir;
  // {this} is plain text in Markdown but unknown brace markup, so the same source builds in one
  // reading and fails in the other.
  const std::string md = "# Guide\n\nSee {this} and [it](http://x.org).\n";
  // The second name is in capitals: the ending is recognised whatever its case.
  for (const char* name : {"guide.md", "GUIDE.MARKDOWN"}) {
    writeFile(dir / name, md);
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vrn-pkg: " + dir / name +
                         ": read as Markdown for its name (--markdown says so, --plain reads it as text)\n");
    EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", dir / "D.EXE"}).out), "title"), "Guide");
    r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", "--markdown", dir / name});
    EXPECT_EQ(r.err, "") << "said with --markdown: nothing to say";
  }
  // --plain overrides the name. The nine bytes compared below are "# Guide" and CR LF, so the hash
  // stays in the text and is not taken as a heading mark.
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", "--plain", dir / "guide.md"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dumpText(dir / "D.EXE").substr(0, 9), "# Guide\r\n");
  writeFile(dir / "guide.txt", md);
  r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "guide.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("unknown markup {this}"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("guide.txt: this looks like Markdown: give --markdown to read it so\n"), std::string::npos)
      << r.err;
  // The same kind of markup error in a source with nothing of Markdown in it must not bring the
  // hint.
  writeFile(dir / "plain.txt", "Just {this}.\n");
  r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "plain.txt"});
  EXPECT_EQ(r.err.find("looks like Markdown"), std::string::npos) << r.err;
}

TEST(PkgDoc, IndexEntriesLeadToTheirLine) {
  TempDir dir;
  // Offsets count stored bytes, where a line end takes two: "one" ends at 5, "two" at 10, and the
  // line holding just the tab at 13, where "four" begins. The heading in the middle has no target.
  std::string doc = buildProbeDocument(dir, "one\n{index Two}two\n\t{index- Head}\n{index Four}four", {});
  auto d = parseDump(runPkg({"dump", doc}).out);
  std::vector<std::string> index;
  for (auto& p : d)
    if (p.first == "index") index.push_back(p.second);
  EXPECT_EQ(index, (std::vector<std::string>{"5\tTwo", "-1\tHead", "13\tFour"}));
  EXPECT_EQ(dumpText(doc).substr(13), "four");
}

// Up finds a line start 270 bytes back at most: colour codes count 4 bytes, CR LF 2.
TEST(PkgDoc, LineByteLimit) {
  // One piece, {#E@}w, is 6 characters in the source and 5 bytes when stored, and shows one cell.
  // The cut at 6 * 44 keeps 44 whole pieces, 220 stored bytes. With 48 or 49 more letters the line
  // has at most 93 cells, so the width limit does not come into play.
  std::string colors;
  for (int i = 0; i < 66; i++) colors += "{#E@}w";  // 66 cells in 330 source bytes, 330 stored
  struct Case {
    std::string line;
    std::string error;  // "" when it builds
  } cases[] = {
      {colors.substr(0, 6 * 44) + std::string(48, 'w'), ""},  // 220 + 48 bytes and CR LF: 270
      {colors.substr(0, 6 * 44) + std::string(49, 'w'),
       "s.txt: line 2: line is 271 bytes long with its colour codes and CR LF; at most 270 fit"},
      {colors, "s.txt: line 2: line is 332 bytes long with its colour codes and CR LF; at most 270 fit"},
  };
  for (auto& c : cases) {
    TempDir dir;
    writeFile(dir / "s.txt", "short\n" + c.line + "\n");
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "s.txt"});
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << c.line << r.err;
    if (!c.error.empty()) {
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

TEST(PkgDoc, LineWidthLimit) {
  // The refused lines are 138 cells wide, one over the limit, so one message fits them. Seventeen
  // tabs reach cell 136, which leaves room for a single letter.
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {std::string(137, 'w'), true},
      {std::string(138, 'w'), false},
      {std::string(17, '\t') + "w", true},                 // 137 cells
      {std::string(17, '\t') + "ww", false},               // 138 cells
      {"{#E1}" + std::string(137, 'w') + "{#}{!}", true},  // markup takes no cells
      {std::string(137, 'w') + "\xC3\xBC", false},         // one cell per character, not per byte
  };
  for (auto& c : cases) {
    TempDir dir;
    writeFile(dir / "s.txt", "short\n" + c.line + "\n");
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "s.txt"});
    EXPECT_EQ(r.status, c.ok ? 0 : 1) << c.line << r.err;
    if (!c.ok) {
      EXPECT_NE(r.err.find("s.txt: line 2: line is 138 cells wide; at most 137 fit"), std::string::npos) << r.err;
    }
  }
}

// One refused build. The message is looked for as a part of the error output, so a row may leave
// out the file's path.
struct ErrorCase {
  const char* name;
  std::string source;
  std::vector<std::string> args;  // "@x" names a file x written from `extra`
  // The extra file is written when extraName is set, so a name with @ but no extraName, as in
  // "@nothere", stands for a missing file.
  std::string extraName, extra;
  std::string message;
  bool raw = false;
};

TEST(PkgDoc, BadInputIsOneMessageStatusOneAndNoOutput) {
  // One character over the limit of 50.
  std::string longTitle(51, 't');
  ErrorCase cases[] = {
      {"unmappable",
       "ok\nab\xE2\x98\x83"
       "c\n",
       {},
       "",
       "",
       "source.txt: line 2, column 3: character U+2603 has no code page 437 form"},
      {"no-break space",
       "a\xC2\xA0"
       "b",
       {},
       "",
       "",
       "line 1, column 2: character U+00A0 is not allowed"},
      {"control glyph for CR", "\xE2\x99\xAA", {}, "", "", "line 1, column 1: character U+266A is not allowed"},
      {"control character", "a\x01", {}, "", "", "line 1, column 2: character U+0001 has no code page 437 form"},
      {"invalid UTF-8", "x\n\xC3\x28", {}, "", "", "line 2, column 1: invalid UTF-8"},
      {"lone CR", "a\rb", {}, "", "", "line 1, column 2: carriage return without a line feed"},
      {"unknown markup", "x {bold}", {}, "", "", "line 1, column 3: unknown markup {bold}"},
      {"unclosed markup", "x {#E1\ny}", {}, "", "", "line 1, column 3: markup { is not closed"},
      {"bad text colour", "{#G1}", {}, "", "", "the text colour must be 0-9, A-F or @"},
      {"bad background", "{#18}", {}, "", "", "the background must be 0-7 or @"},
      {"long index title",
       "{index " + std::string(51, 'i') + "}",
       {},
       "",
       "",
       "index title is 51 characters; at most 50 fit"},
      {"empty index title", "{index }", {}, "", "", "index entry without a title"},
      {"empty index title in an index file",
       "ab",
       {"--index", "@idx"},
       "idx",
       "0\t\n",
       "idx: line 1: index entry without a title",
       true},
      {"index offset past 64 bits",
       "ab",
       {"--index", "@idx"},
       "idx",
       "99999999999999999999\tX\n",
       "idx: line 1: offset 99999999999999999999 lies outside the text",
       true},
      {"empty exit note", "x", {"--exit-note", ""}, "", "", "--exit-note is empty"},
      {"title too long", "x", {"--title", longTitle}, "", "", "--title is 51 characters long; at most 50 fit"},
      {"exit note unmappable", "x", {"--exit-note", "\xE2\x98\x83"}, "", "", "--exit-note: column 1: character U+2603"},
      {"colour out of range", "x", {"--text-colors", "16,1"}, "", "", "--text-colors 16,1: expected FG,BG"},
      {"colour not a pair", "x", {"--bar-colors", "7"}, "", "", "--bar-colors 7: expected FG,BG"},
      {"same colours", "x", {"--text-colors", "3,3"}, "", "", "text and background colour are the same"},
      {"unknown language name",
       "x",
       {"--language", "@lang"},
       "lang",
       "escLabel=Quit\nfooLabel=x\n",
       "lang: line 2: unknown name \"fooLabel\""},
      {"language text too long",
       "x",
       {"--language", "@lang"},
       "lang",
       "pageOfLabel=abcdef\n",
       "lang: line 1: pageOfLabel is 6 characters long; at most 5 fit"},
      {"language line without =",
       "x",
       {"--language", "@lang"},
       "lang",
       "escLabel\n",
       "lang: line 1: expected NAME=TEXT"},
      {"language name twice",
       "x",
       {"--language", "@lang"},
       "lang",
       "escLabel=a\nescLabel=b\n",
       "lang: line 2: escLabel is given twice"},
      {"font of wrong size", "x", {"--font", "@font"}, "font", std::string(4000, 'f'), "font: not a font"},
      {"PSF1 of 512 glyphs",
       "x",
       {"--font", "@font"},
       "font",
       std::string("\x36\x04\x01\x10", 4) + std::string(8192, 0),
       "PSF1 font of 512 glyphs"},
      {"PSF2 of 8x8",
       "x",
       {"--font", "@font"},
       "font",
       psf2(std::string(2048, 0), 256, 8, 8),
       "PSF2 font of 8x8 pixels"},
      {"PSF2 cut short",
       "x",
       {"--font", "@font"},
       "font",
       psf2(std::string(2048, 0)).substr(0, 2000),
       "PSF2 font is cut short"},
      {"empty password file", "x", {"--password-file", "@pw"}, "pw", "\n", "pw: the password is empty"},
      {"long password", "x", {"--password-file", "@pw"}, "pw", std::string(51, 'p'), "at most 50 can be typed"},
      {"password not ASCII", "x", {"--password-file", "@pw"}, "pw", "gr\xC3\xBC\xC3\x9F", "only printable ASCII"},
      {"index offset inside a line",
       "ab\r\ncd",
       {"--index", "@idx"},
       "idx",
       "1\tX\n",
       "idx: line 1: offset 1 is not the start of a line",
       true},
      {"index offset beyond the text",
       "ab\r\ncd",
       {"--index", "@idx"},
       "idx",
       "0\tA\n7\tX\n",
       "idx: line 2: offset 7 lies outside the text",
       true},
      {"index offset not a number",
       "ab",
       {"--index", "@idx"},
       "idx",
       "x1\tX\n",
       "offset \"x1\" is not a decimal number",
       true},
      {"index line without tab", "ab", {"--index", "@idx"}, "idx", "0 X\n", "expected OFFSET<TAB>TITLE", true},
      {"missing source", "", {"--language", "@nothere"}, "", "", "nothere: No such file or directory"},
      {"viewer without a seal record", "x", {"--viewer", "/bin/true"}, "", "", "/bin/true: not a Varkelon viewer"},
      {"the archive tool as viewer",
       "x",
       {"--viewer", std::string(VRN_DIST_DIR) + "/VRN.EXE"},
       "",
       "",
       "VRN.EXE: a sealed program without a document, not a bare viewer"},
  };
  for (auto& c : cases) {
    TempDir dir;
    // Named .txt, not .md, so that the brace markup under test is not read as Markdown.
    std::string src = dir / (c.raw ? "source.bin" : "source.txt");
    writeFile(src, c.source);
    if (!c.extraName.empty()) writeFile(dir / c.extraName, c.extra);
    std::vector<std::string> args{"doc", "--out", dir / "OUT.EXE"};
    bool viewerGiven = false;
    for (auto& a : c.args) {
      // For the empty argument of --exit-note, a[0] is the string's null character, so it is
      // passed on as it is.
      args.push_back(a[0] == '@' ? (dir / a.substr(1)) : a);
      if (a == "--viewer") viewerGiven = true;
    }
    // Inserted after "doc", which has to stay the first argument. The cases about a wrong viewer
    // bring their own.
    if (!viewerGiven) args.insert(args.begin() + 1, {"--viewer", probePath()});
    if (c.raw) args.push_back("--raw");
    args.push_back(src);
    // Taken after the inputs are written and compared after the run, which would show a temporary
    // file as well as an output.
    auto before = listDir(dir.path);
    RunResult r = runPkg(args);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // One line end means one message: a second error for the same input would fail here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vrn-pkg: ", 0), 0u) << c.name;
    EXPECT_EQ(listDir(dir.path), before) << c.name;
  }
}

TEST(PkgDoc, UsageErrorsExitTwo) {
  TempDir dir;
  writeFile(dir / "s", "x");
  // The command lines lack an output or a source, have an unknown option, use --index without
  // --raw, put the password itself on the command line, ask for it in two ways, or name too many
  // or too few files. No build is tried, so status 2 sets them apart from the refused input with
  // status 1.
  std::vector<std::vector<std::string>> cases = {
      {"doc", dir / "s"},
      {"doc", "--out", dir / "O"},
      {"doc", "--out", dir / "O", "--bogus", dir / "s"},
      {"doc", "--out", dir / "O", "--index", dir / "s", dir / "s"},
      {"doc", "--out", dir / "O", "--password=secret", dir / "s"},
      {"doc", "--out", dir / "O", "--password", "--password-file", dir / "s", dir / "s"},
      {"doc", "--out", dir / "O", dir / "s", dir / "s"},
      {"dump"},
      {"dump", "--text", "--font", dir / "s"},
  };
  for (auto& c : cases) {
    RunResult r = runPkg(c);
    EXPECT_EQ(r.status, 2) << c.back() << r.err;
    EXPECT_FALSE(fileExists(dir / "O"));
  }
}

TEST(PkgDoc, ReplacesTheDocumentOfASealedViewer) {
  TempDir dir;
  std::string first = buildProbeDocument(dir, "first document\n", {"--title", "One"});
  std::string firstImage = readFile(first);
  writeFile(dir / "two.txt", "second\n");
  // The viewer given here already holds a document. Its own block must be dropped and the new one
  // put in the same place, hence the equal offsets below; appending would move the offset.
  RunResult r = runPkg({"doc", "--viewer", first, "--out", dir / "TWO.EXE", "--title", "Two", dir / "two.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto d1 = parseDump(runPkg({"dump", first}).out), d2 = parseDump(runPkg({"dump", dir / "TWO.EXE"}).out);
  EXPECT_EQ(dumpValue(d2, "documentOffset"), dumpValue(d1, "documentOffset"));
  EXPECT_EQ(dumpValue(d2, "title"), "Two");
  EXPECT_EQ(dumpValue(d2, "seal"), "intact");
  EXPECT_EQ(dumpText(dir / "TWO.EXE"), "second\r\n");
  // The file used as a viewer is an input and must keep its bytes.
  EXPECT_EQ(readFile(first), firstImage);
  EXPECT_EQ(runProgram({dir / "TWO.EXE"}).status, 0);

  // In place: the viewer is read whole before its file is replaced.
  r = runPkg({"doc", "--viewer", first, "--out", first, "--title", "Three", dir / "two.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", first}).out), "title"), "Three");
  EXPECT_EQ(runProgram({first}).status, 0);
}

TEST(PkgDump, ReportsDamageAndRefusesNonDocuments) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "text\n", {});
  std::string image = readFile(doc);
  // The offset is read from an undamaged dump, so the bytes changed below can be placed from the
  // start of the document block.
  uint32_t off = uint32_t(std::stoul(dumpValue(parseDump(runPkg({"dump", doc}).out), "documentOffset")));
  image[off + 40] ^= 1;         // a title byte: header sum
  image[off + 132 + 300] ^= 1;  // a language byte
  image[100] ^= 1;              // the viewer image
  writeFile(dir / "bad.exe", image);
  // Header, language block and viewer image have checks of their own. One run has to report the
  // three damages, so the first must not end the dump, though the status is 1.
  RunResult r = runPkg({"dump", dir / "bad.exe"});
  EXPECT_EQ(r.status, 1);
  auto d = parseDump(r.out);
  EXPECT_EQ(dumpValue(d, "headerCheck"), "wrong sum");
  EXPECT_EQ(dumpValue(d, "languageCheck"), "corrupted");
  EXPECT_EQ(dumpValue(d, "seal"), "modified");

  // The cut leaves 100 of the header's 132 bytes, too few for a document block.
  writeFile(dir / "short.exe", image.substr(0, off + 100));
  r = runPkg({"dump", dir / "short.exe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no document block"), std::string::npos) << r.err;
  r = runPkg({"dump", probePath()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a bare viewer"), std::string::npos) << r.err;
  r = runPkg({"dump", "/bin/true"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no single seal record"), std::string::npos) << r.err;
}

// A checker holds no document but sums to expect: dump says what it is and shows
// them, the sums of the package's own files; another sealed program is named as one.
TEST(PkgDump, SaysWhatAFileWithoutADocumentIs) {
  const std::string dist = VRN_DIST_DIR;
  // Sums the file's bytes in one step and gives the decimal text that the dump shows, so the
  // expected values follow from the files in the package and are not written down here.
  auto sumOf = [](const std::string& path) {
    std::string bytes = readFile(path);
    FileSumState s;
    fileSumInit(&s);
    fileSumUpdateReference(&s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return std::to_string(s.sum);
  };
  RunResult r = runPkg({"dump", dist + "/VRN_AUTH.EXE"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto d = parseDump(r.out);
  EXPECT_EQ(dumpValue(d, "program"), "sealed integrity checker (VRN_AUTH.EXE); it holds no document");
  EXPECT_EQ(dumpValue(d, "expectedVrnSum"), sumOf(dist + "/VRN.EXE") + " (VRN.EXE)");
  EXPECT_EQ(dumpValue(d, "expectedDocSum"), sumOf(dist + "/VRN_DOC.EXE") + " (VRN_DOC.EXE)");
  EXPECT_EQ(dumpValue(d, "seal"), "intact");
  r = runPkg({"dump", dist + "/vrn_auth.bare"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dumpValue(parseDump(r.out), "program"), "bare integrity checker (VRN_AUTH.EXE); it holds no document");
  r = runPkg({"dump", dist + "/VRN.EXE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a sealed program without a document"), std::string::npos) << r.err;
}

// Masked entry on a pseudo-terminal: typed twice, shown as '*', never echoed.
TEST(PkgDoc, PasswordTypedOnATerminal) {
  TempDir dir;
  writeFile(dir / "s.txt", "secret text\n");
  // In the second case 0x7F deletes the X, so "abXc" with its correction equals the "abc" typed
  // next. Escape gives up at the first prompt, and no second entry is sent.
  struct Case {
    std::string first, second;
    int status;
    bool redirected = false;  // stdin and stderr away from the terminal
  } cases[] = {{"zq9 w0rd\r", "zq9 w0rd\r", 0},
               {"abX\x7f"
                "c\r",
                "abc\r", 0},
               {"abc\r", "abd\r", 1},
               {"\x1b", "", 1},
               {"via tty\r", "via tty\r", 0, true}};
  for (auto& c : cases) {
    std::string out = dir / "P.EXE";
    // The cases share one output name, and the last check of each asks whether the file exists.
    unlink(out.c_str());
    int master = -1;
    // forkpty gives the child a session of its own with the new terminal as its controlling one.
    // vrn-pkg can thus still reach the terminal in the redirected case, where descriptors 0 and 2
    // lead to /dev/null.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      std::string pkg = pkgPath(), probe = probePath(), src = dir / "s.txt";
      if (c.redirected) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 2);
      }
      execl(pkg.c_str(), pkg.c_str(), "doc", "--viewer", probe.c_str(), "--out", out.c_str(), "--password", src.c_str(),
            (char*)nullptr);
      // Reached if execl fails. _exit leaves without running the exit handlers and flushing the
      // buffers copied from the test program.
      _exit(127);
    }
    std::string seen;
    // Collects the terminal's output in seen until the text appears, for at most 100 rounds of 50
    // ms, about 5 seconds. Running out of time is not reported here; it shows in the checks that
    // follow.
    auto waitFor = [&](const std::string& what) {
      for (int i = 0; i < 100 && seen.find(what) == std::string::npos; i++) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          char buf[256];
          ssize_t n = read(master, buf, sizeof buf);
          if (n > 0) seen.append(buf, size_t(n));
        }
      }
    };
    // Typing before the prompt could be too early: the terminal echoes input until the program has
    // turned the echo off, and the typed text would then be found in seen.
    waitFor("password: ");
    ASSERT_EQ(write(master, c.first.data(), c.first.size()), ssize_t(c.first.size()));
    if (!c.second.empty()) {
      // The longer text is needed because "password: " is already in seen from the first prompt.
      waitFor("Repeat the password: ");
      ASSERT_EQ(write(master, c.second.data(), c.second.size()), ssize_t(c.second.size()));
    }
    int st = 0;
    bool ended = false;
    // Polls for up to 400 * 25 ms, 10 seconds, so that a program still waiting for input does not
    // hang the test.
    for (int i = 0; i < 400 && !ended; i++) {
      ended = waitpid(pid, &st, WNOHANG) == pid;
      if (!ended) usleep(25000);
    }
    // The child is killed and reaped before the assertion below can leave the test, so no process
    // is left behind.
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
    }
    ASSERT_TRUE(ended) << "vrn-pkg still waits for input: " << seen;
    // These three line ends are not expected to come; the call just reads on until its rounds are
    // used up. With the child gone, poll returns at once, so this is quick.
    waitFor("\n\n\n");  // drain what is left
    close(master);
    EXPECT_EQ(WEXITSTATUS(st), c.status) << seen;
    for (const std::string* typed : {&c.first, &c.second}) {
      // Skips the lone Escape and the empty second entry, which have no three characters to look
      // for.
      if (typed->size() > 2) {
        EXPECT_EQ(seen.find(typed->substr(0, 3)), std::string::npos) << seen;
      }
    }
    EXPECT_EQ(fileExists(out), c.status == 0);
    if (c.status == 0) {
      ASSERT_EQ(openDocument(out), 0);
      char pw[51] = {};
      // The second entry without its Return is the password. The first may hold a deleted
      // character and the key that deleted it.
      std::string typed = c.second.substr(0, c.second.size() - 1);
      memcpy(pw, typed.data(), typed.size());
      EXPECT_EQ(int32_t(gDocument.header.checkValue),
                documentPasswordDigest(pw, gDocument.header.storedKeyA, gDocument.header.storedKeyB));
      EXPECT_NE(seen.find("***"), std::string::npos) << seen;
    }
  }
}

TEST(PkgDoc, PasswordNeedsATerminal) {
  TempDir dir;
  writeFile(dir / "s.txt", "x\n");
  // With no terminal to ask on, the build must end with a message that names the option for use
  // without one, and must not wait for input.
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "O.EXE", "--password", dir / "s.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--password-file FILE"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir / "O.EXE"));
}

}  // namespace

namespace {

// The example of the markup page builds, and gives the entries the page describes.
TEST(PkgDoc, MarkupPageExampleBuilds) {
  std::string page = readFile(std::string(VRN_SOURCE_DIR) + "/docs/markup.md");
  size_t at = page.find("## Example");
  ASSERT_NE(at, std::string::npos);
  std::string source;
  size_t pos = page.find('\n', at) + 1;
  // Collects the first indented block after the heading, with its four blanks cut off. Text and
  // blank lines before the block are passed over, since a blank line ends the loop only when
  // source already holds something.
  while (pos < page.size()) {
    size_t end = page.find('\n', pos);
    std::string line = page.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("    ", 0) == 0) source += line.substr(4) + "\n";
    else if (!source.empty() && line.empty()) break;
  }
  ASSERT_FALSE(source.empty());
  TempDir dir;
  std::string doc = buildProbeDocument(dir, source, {});
  auto d = parseDump(runPkg({"dump", doc}).out);
  std::vector<std::string> index;
  // Titles alone are compared, so the wording of the example's text may change without moving the
  // expected values.
  for (auto& p : d)
    if (p.first == "index") index.push_back(p.second.substr(p.second.find('\t') + 1));
  EXPECT_EQ(index, (std::vector<std::string>{"Getting started", "Reference", "The index menu"}));
  // The 21 bytes are a colour code of 4, the 15 letters of "Getting started" and a reset of 2.
  EXPECT_EQ(dumpText(doc).substr(0, 21),
            "#\xFF"
            "E@Getting started\xFF#");
}

}  // namespace

namespace {

// dump --language gives a file that doc --language takes back unchanged.
TEST(PkgDump, LanguageFileRoundTrips) {
  TempDir dir;
  // Three entries are set and the others keep their built-in texts, which is why helpLabel=Help is
  // expected as well.
  writeFile(dir / "lang", "escLabel=Ende\nkeyHelp22=Seiten drucken\nstartNotice=Bitte zuerst lesen: Grüße\n");
  std::string doc = buildProbeDocument(dir, "x", {"--language", dir / "lang"});
  RunResult r = runPkg({"dump", "--language", doc});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("escLabel=Ende\n"), std::string::npos);
  EXPECT_NE(r.out.find("startNotice=Bitte zuerst lesen: Grüße\n"), std::string::npos);
  EXPECT_NE(r.out.find("helpLabel=Help\n"), std::string::npos);
  // One line for each entry, so none is left out because it was not set.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kLanguageEntries);
  writeFile(dir / "all", r.out);
  writeFile(dir / "y.txt", "y");
  RunResult again =
      runPkg({"doc", "--viewer", probePath(), "--out", dir / "Y.EXE", "--language", dir / "all", dir / "y.txt"});
  ASSERT_EQ(again.status, 0) << again.err;
  // The texts pass from UTF-8 into the stored form and back twice. Equal output shows that nothing
  // is lost, the ü and ß included.
  EXPECT_EQ(runPkg({"dump", "--language", dir / "Y.EXE"}).out, r.out);
}

}  // namespace

namespace {

TEST(PkgDoc, RefusesATextBeyondTheViewersOffsets) {
  TempDir dir;
  // Sparse: nothing is read, the size alone decides.
  std::string big = dir / "big.bin";
  writeFile(big, "");
  // 2^31 bytes is one more than an int32_t offset can hold. off_t is widened before the shift, as
  // an int could not hold the result.
  ASSERT_EQ(truncate(big.c_str(), off_t(1) << 31), 0);
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "BIG.EXE", "--raw", big});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.bin: the document is too large"), std::string::npos) << r.err;
  EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"big.bin"});
}

// Raw text is stored byte for byte, also lines the viewer cannot handle whole; the
// first line wider than 137 cells and the first of 4000 bytes or more are named.
TEST(PkgDoc, RawLinesTheViewerCannotHandleAreNamedAndKept) {
  struct Case {
    std::string text;
    // A text that ends in a line end also proves that nothing follows on that warning. The line of
    // 138 cells is 140 bytes long and must not be called too long in bytes.
    std::vector<std::string> warnings;  // empty: none at all
  };
  // 128 letters stand on a tab stop, the tab leads to cell 136 and the b makes 137. The colour
  // codes, the reset and the hidden mark take bytes but no cells, so this is the widest line
  // without a warning.
  const std::string ok137 = std::string(128, 'a') + "\t" +
                            "#\xFF"
                            "E1" +
                            "b" + "\xFF#" + "!\xFF";
  // With CR LF this line has 270 bytes, exactly the limit. The x added in the second case makes
  // 271.
  std::string hidden;  // 268 bytes that take no cells
  for (int i = 0; i < 134; i++) hidden += "!\xFF";
  const Case cases[] = {
      {"short\r\n" + ok137 + "\r\n" + hidden + "\r\nend", {}},
      {"short\r\n" + hidden + "x\r\n",
       {":2: warning: the line is 271 bytes long with its CR LF (Up moves back across at most 270)"}},
      {"one\r\n" + std::string(138, 'w') + "\r\n" + std::string(300000, 'l') + "\r\n" + std::string(200, 'v'),
       {":2: warning: the line is 138 cells wide (the viewer shows 137)\n",
        ":3: warning: the line is 300000 cells wide (the viewer shows 137), 300002 bytes long with its CR LF",
        ":4: warning: the line is 200 cells wide (the viewer shows 137)\n",
        ": 3 lines over the viewer's limits; stored as they are (--strict refuses them)\n"}},
      {std::string(4000, '\t') + "\r\n",
       {":1: warning: the line is 32000 cells wide (the viewer shows 137), 4002 bytes long"}},
      {"a\r\nb\r\n" + std::string(140, 'z'), {":3: warning: the line is 140 cells wide"}},  // the last line, without CR
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "raw.txt", c.text);
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "DOC.EXE", "--raw", dir / "raw.txt"});
    // Over-long raw lines bring warnings and not a failure: the status stays 0 and the dump gives
    // back the same bytes.
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err, "");
    }
    for (const std::string& w : c.warnings)
      EXPECT_NE(r.err.find("vrn-pkg: " + (dir / "raw.txt") + w), std::string::npos) << r.err;
    EXPECT_EQ(runPkg({"dump", "--text", dir / "DOC.EXE"}).out, c.text);
    // --strict refuses a text with any such line and writes nothing.
    r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "S.EXE", "--raw", "--strict", dir / "raw.txt"});
    // The text without warnings must still build under --strict.
    EXPECT_EQ(r.status, c.warnings.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(fileExists(dir / "S.EXE"), c.warnings.empty());
    if (!c.warnings.empty()) {
      EXPECT_NE(r.err.find("refused under --strict; nothing written\n"), std::string::npos) << r.err;
    }
  }
}

// The default viewer is the bare one beside vrn-pkg.
TEST(PkgDoc, DefaultViewerIsTheBareOneBesideVrnPkg) {
  std::string bare = std::string(VRN_DIST_DIR) + "/vrn_doc.bare";
  std::string image = readFile(bare);
  ASSERT_FALSE(image.empty());
  // A bare viewer that lost its seal record cannot be sealed at all: that is the fault.
  ASSERT_GE(findSealRecord(reinterpret_cast<const uint8_t*>(image.data()), image.size()), 0)
      << bare << " has no seal record";
  TempDir dir;
  writeFile(dir / "s.txt", "Hello\n");
  // No --viewer is given, so the offset below, derived from the size of vrn_doc.bare, shows which
  // viewer was taken.
  RunResult r = runPkg({"doc", "--out", dir / "VRN_DOC.EXE", dir / "s.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string built = readFile(dir / "VRN_DOC.EXE");
  auto d = parseDump(runPkg({"dump", dir / "VRN_DOC.EXE"}).out);
  // The document block starts four bytes past the end of the bare image.
  EXPECT_EQ(dumpValue(d, "documentOffset"), std::to_string(image.size() + 4));
  EXPECT_EQ(dumpValue(d, "seal"), "intact");
  EXPECT_EQ(dumpText(dir / "VRN_DOC.EXE"), "Hello\r\n");
}

}  // namespace

namespace {

// Interrupted while it writes, vrn-pkg leaves neither output nor temporary file.
// Whether process pid has a file open in dir that has no name (yet).
bool writesUnnamedIn(pid_t pid, const std::string& dir) {
  // Linux lists a process's open files here as links. For a file without a name the link's target
  // is a path that ends in " (deleted)".
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : listDir(fds)) {
    char target[4096];
    // readlink does not add a terminator, so the string below is made from the length it returns.
    ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    // A descriptor may be closed between the listing and this call; it is then passed over.
    if (n <= 0) continue;
    std::string t(target, size_t(n));
    // The folder is compared with a slash after it, so that one whose name merely begins the same
    // does not match. The size check comes first because size() - 10 would wrap around for a
    // shorter target.
    if (t.rfind(dir + "/", 0) == 0 && t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0) return true;
  }
  return false;
}

// On FAT through FUSE (no O_TMPFILE, no modes) the output is written under a hidden
// name and renamed into place, over an older one too; its mode stays the file system's.
TEST(PkgDoc, BuildsOnFatThroughFuse) {
  FatMount fat;
  VRN_REQUIRE(!fat.path.empty(), fat.failure);
  writeFile(fat / "s.txt", "first\r\n");
  // The first round creates the output, the second replaces it. The listing after each must show
  // no hidden temporary name.
  for (int round = 0; round < 2; round++) {
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--raw", "--out", fat / "K.EXE", fat / "s.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    // That the mode cannot be set is a warning; the build still succeeds.
    EXPECT_NE(r.err.find("the file system cannot set its mode"), std::string::npos) << r.err;
    EXPECT_EQ(listDir(fat.path), (std::vector<std::string>{"K.EXE", "s.txt"}));
  }
  RunResult d = runPkg({"dump", "--text", fat / "K.EXE"});
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find("first"), std::string::npos) << d.err;
}

// The output has no name while it is written: a fatal signal, and a kill -9 too,
// leave nothing beside --out.
TEST(PkgDoc, InterruptedBuildLeavesNothing) {
  TempDir dir;
  std::string big = dir / "big.bin";
  writeFile(big, "");
  // A sparse source of 1 GiB takes no space itself, but makes the output take long enough to write
  // for the signal to arrive in the middle.
  ASSERT_EQ(truncate(big.c_str(), off_t(1) << 30), 0);
  // SIGKILL cannot be caught, so no handler can tidy up after it. That case passes because the
  // unfinished output has no name in the folder.
  for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGKILL}) {
    pid_t pid = fork();
    if (pid == 0) {
      std::string pkg = pkgPath(), probe = probePath(), out = dir / "OUT.EXE";
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1);
      execl(pkg.c_str(), pkg.c_str(), "doc", "--viewer", probe.c_str(), "--raw", "--out", out.c_str(), big.c_str(),
            (char*)nullptr);
      _exit(127);
    }
    // Wait until the output is being written, then interrupt.
    bool started = false;
    // Looks once a millisecond for about two seconds. If the write is never seen, the child is
    // still killed and reaped, and the check of started below reports it.
    for (int i = 0; i < 2000 && !started; i++) {
      started = writesUnnamedIn(pid, dir.path);
      if (!started) usleep(1000);
    }
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"big.bin"}) << sig;
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(started) << sig;
    // The process must end by the signal itself; catching it and exiting with a status would hide
    // the interruption from the caller.
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << sig;
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"big.bin"}) << sig;
  }
}

}  // namespace

namespace {

// Sources of markup fragments, text, odd bytes and line ends in random order: every
// one is either built or refused with one message, and a built one dumps back its
// line count.
TEST(PkgDoc, RandomSourcesAreBuiltOrRefusedCleanly) {
  // Has to outlive pieces, which keeps a pointer into it.
  const std::string wide(40, 'w');
  const char* pieces[] = {
      "{",     "{#",       "{#Z9}",        "{index ",   "{index- ", "\r",   "\xC2\xA0", "\xE2\x98\x83",
      "\xFF",  "\xC3",     "word",         " ",         "\n",       "\r\n", "{#}",      "{!}",
      "{{",    "{#E1}",    "\xE2\x95\x90", "{index T}", "}",        "\t",   "!",        "#",
      "{#@7}", "\xC3\xBC", "{index- H}",   wide.c_str()};
  // The seed is fixed, so the same 120 sources are made in each run and a failure can be repeated.
  std::mt19937 g(42);
  TempDir dir;
  int built = 0, refused = 0;
  for (int k = 0; k < 120; k++) {
    std::string src;
    // Mostly the pieces that are fine anywhere (the first ones after the markup), now
    // and then any piece.
    int n = int(g() % 40);
    const size_t all = sizeof pieces / sizeof *pieces;
    // One draw in eight takes any piece, the others one from index 10 on. The first ten are
    // unfinished or unknown markup, a CR, characters that are not allowed and broken UTF-8, so an
    // even draw would leave few sources that build.
    for (int i = 0; i < n; i++) src += pieces[g() % 8 == 0 ? g() % all : 10 + g() % (all - 10)];
    writeFile(dir / "r.txt", src);
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "R.EXE", dir / "r.txt"});
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " for " << src;
    if (r.status == 1) {
      refused++;
      // One message, and a hint where the source has a Markdown heading.
      const std::string hint = "this looks like Markdown: give --markdown to read it so\n";
      size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
      EXPECT_EQ(lines, r.err.find(hint) == std::string::npos ? 1u : 2u) << r.err;
      EXPECT_FALSE(fileExists(dir / "R.EXE"));
    } else {
      built++;
      std::string text = dumpText(dir / "R.EXE");
      // The count in the header must agree with the line ends really stored, plus one for the last
      // line.
      EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", dir / "R.EXE"}).out), "totalLines"),
                std::to_string(std::count(text.begin(), text.end(), '\r') + 1));
      EXPECT_EQ(text.find('\0'), std::string::npos);
      // Removed so that a later refused source can be checked for leaving no output.
      unlink((dir / "R.EXE").c_str());
    }
  }
  // Both ways are taken, or the mix above tests only one of them.
  EXPECT_GT(built, 10);
  EXPECT_GT(refused, 10);
}

}  // namespace

namespace {

// Header numbers that put the sections outside the file: dump says so, reads nothing.
TEST(PkgDump, SectionsOutsideTheFile) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "text\n", {});
  std::string image = readFile(doc);
  uint32_t off = uint32_t(std::stoul(dumpValue(parseDump(runPkg({"dump", doc}).out), "documentOffset")));
  // 1226 is the true language size and 54 the size of an index entry. An index size of -54 * 30
  // moves the text to 132 + 1226 - 1620, which is 262 bytes before the block; 54 * 1000 moves it
  // past the end of the file.
  struct Case {
    const char* name;
    int32_t languageSize, indexSize;
  } cases[] = {{"huge language size", 0x7FFFFF00, 0},
               {"negative index size", 1226, -54 * 30},
               {"index beyond the end", 1226, 54 * 1000},
               {"negative language size", -100000, 0}};
  for (auto& c : cases) {
    DocumentHeader h;
    ASSERT_EQ(decodeDocumentHeader(reinterpret_cast<const uint8_t*>(image.data()) + off, &h), 0);
    h.languageSize = c.languageSize;
    h.indexSize = c.indexSize;
    std::string bad = image;
    // Encoding the changed header gives it a matching sum, as the check for "valid" below
    // confirms. The sizes themselves must therefore be tested, as the sum cannot reveal them.
    encodeDocumentHeader(&h, reinterpret_cast<uint8_t*>(bad.data()) + off);
    writeFile(dir / "bad.exe", bad);
    RunResult r = runPkg({"dump", dir / "bad.exe"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(dumpValue(parseDump(r.out), "headerCheck"), "valid") << c.name;
    RunResult t = runPkg({"dump", "--text", dir / "bad.exe"});
    EXPECT_EQ(t.status, 1) << c.name;
    EXPECT_NE(t.err.find("outside the file"), std::string::npos) << c.name << t.err;
    // Refused before the first byte: nothing from elsewhere in the file may be printed as text.
    EXPECT_EQ(t.out, "") << c.name;
  }
}

}  // namespace

namespace {

// The output file is replaced only when complete; when it is one of the inputs that
// input would be lost, so the build is refused before anything is written.
TEST(PkgDoc, OutputOverAnInputIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@x" is dir/x
    std::string out;
  } cases[] = {
      {"markup source", {"@src"}, "src"},
      {"raw source", {"--raw", "@src"}, "src"},
      {"raw source with index", {"--raw", "--index", "@idx", "@src"}, "src"},
      {"index file", {"--raw", "--index", "@idx", "@src"}, "idx"},
      {"language file", {"--language", "@lang", "@src"}, "lang"},
      {"font file", {"--font", "@font", "@src"}, "font"},
      {"password file", {"--password-file", "@pw", "@src"}, "pw"},
      {"hard link to the source", {"@src"}, "link"},
  };
  for (auto& c : cases) {
    TempDir dir;
    writeFile(dir / "src", "line\r\n");
    writeFile(dir / "idx", "0\tTop\n");
    writeFile(dir / "lang", "escLabel=Quit\n");
    writeFile(dir / "font", glyphs(3));
    writeFile(dir / "pw", "secret\n");
    // A second name for the same file. Comparing the paths would not notice it; the two names have
    // to be recognised as one file.
    ASSERT_EQ(link((dir / "src").c_str(), (dir / "link").c_str()), 0);
    auto before = listDir(dir.path);
    // The bytes at the output's path before the run, to show that the refusal came before the file
    // was touched.
    std::string kept = readFile(dir / c.out);
    std::vector<std::string> args{"doc", "--viewer", probePath(), "--out", dir / c.out};
    for (auto& a : c.args) args.push_back(a[0] == '@' ? (dir / a.substr(1)) : a);
    RunResult r = runPkg(args);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vrn-pkg: " + (dir / c.out) + ": --out is the same file as ", 0), 0u)
        << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_EQ(readFile(dir / c.out), kept) << c.name;
    EXPECT_EQ(listDir(dir.path), before) << c.name;
  }
}

// Font and index bytes are the publisher's; when they hold the seal marker, the viewer
// part still has one record and the file can be dumped and re-used as a viewer.
TEST(PkgDoc, SealMarkerInsideTheDocumentBlock) {
  TempDir dir;
  // The font is stored scrambled: these glyphs are stored with the marker at 1000.
  std::string glyphBytes = glyphs(4);
  // The marker is put into the stored form of the font, and decoding that gives the glyphs a
  // publisher would supply. When vrn-pkg stores them, the marker appears in the block again.
  glyphBytes.replace(1000, sizeof kSealMarker, kSealMarker, sizeof kSealMarker);
  decodeFont(reinterpret_cast<uint8_t*>(glyphBytes.data()));
  writeFile(dir / "font", glyphBytes);
  std::string doc = buildProbeDocument(dir, "first\n", {"--font", dir / "font"});
  std::string image = readFile(doc);
  size_t first = image.find(std::string(kSealMarker, sizeof kSealMarker));
  ASSERT_NE(first, std::string::npos);
  // Without a second marker the rest of the test would pass without testing anything.
  ASSERT_NE(image.find(std::string(kSealMarker, sizeof kSealMarker), first + 1), std::string::npos)
      << "the fixture must carry a second marker";

  RunResult r = runPkg({"dump", doc});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dumpValue(parseDump(r.out), "seal"), "intact");
  // The glyphs come back decoded, so the marker bytes did no harm to the font either.
  EXPECT_EQ(runPkg({"dump", "--font", doc}).out, glyphBytes);

  writeFile(dir / "two.txt", "second\n");
  // Used as a viewer, the document must be cut at the record in its image. The equal offsets below
  // show that the marker in the font was not taken for it.
  r = runPkg({"doc", "--viewer", doc, "--out", dir / "TWO.EXE", dir / "two.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dumpText(dir / "TWO.EXE"), "second\r\n");
  EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", dir / "TWO.EXE"}).out), "documentOffset"),
            dumpValue(parseDump(runPkg({"dump", doc}).out), "documentOffset"));

  // A second marker inside the image itself still leaves the record ambiguous.
  std::string twice = image;
  // 40 bytes after the first marker is still inside the viewer's image, where two markers cannot
  // be told apart.
  twice.replace(first + 40, sizeof kSealMarker, kSealMarker, sizeof kSealMarker);
  writeFile(dir / "twice.exe", twice);
  r = runPkg({"dump", dir / "twice.exe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no single seal record"), std::string::npos) << r.err;
}

// A sealed viewer changed after sealing must not come out with a fresh, valid seal.
TEST(PkgDoc, ModifiedSealedViewerIsRefused) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "text\n", {});
  std::string image = readFile(doc);
  // One bit of the viewer image is flipped, far from the document block, which itself stays valid.
  image[200] ^= 0x20;
  writeFile(dir / "bad.exe", image);
  writeFile(dir / "s.txt", "new\n");
  RunResult r = runPkg({"doc", "--viewer", dir / "bad.exe", "--out", dir / "OUT.EXE", dir / "s.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vrn-pkg: " + (dir / "bad.exe") + ": modified after sealing\n");
  EXPECT_FALSE(fileExists(dir / "OUT.EXE"));
}

namespace {

// vrn-pkg with one resource limit set, its standard error written to errPath (the
// folder of the test's files holds it only while it runs): the raw wait status.
int runPkgUnderLimit(int resource, rlim_t limit, const std::vector<std::string>& args, const std::string& errPath,
                     std::string* err) {
  // Copies that stay alive until execv and can be written to, since execv takes pointers to
  // non-const characters.
  std::vector<std::string> argv{pkgPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0), dup2(null, 1), dup2(e, 2);
    // Soft and hard limit are the same, so the program cannot raise its own limit. It is set in
    // the child after the fork, which leaves the test program without one.
    rlimit lim{limit, limit};
    setrlimit(resource, &lim);
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(&a[0]);
    // execv finds the end of the arguments by this null pointer.
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  *err = readFile(errPath);
  // Removed before returning, so that the callers' listings of the folder show what vrn-pkg left
  // and nothing else.
  unlink(errPath.c_str());
  // Returned undecoded so that callers can tell an exit from death by a signal.
  return st;
}

}  // namespace

// Past the file size limit the write fails like a full disk: status 1, one message,
// and no temporary file left, rather than death by SIGXFSZ.
TEST(PkgDoc, FileSizeLimitIsAWriteFailure) {
  TempDir dir;
  writeFile(dir / "s.txt", std::string(100000, 'x'));
  std::string err;
  // The source alone is 100000 bytes, more than the 65536 allowed, so the write must fail on the
  // way. The small error file stays under the same limit.
  int st = runPkgUnderLimit(RLIMIT_FSIZE, 65536,
                            {"doc", "--viewer", probePath(), "--raw", "--out", dir / "OUT.EXE", dir / "s.txt"},
                            dir / "err", &err);
  ASSERT_TRUE(WIFEXITED(st)) << "signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(err.find("write failed: File too large"), std::string::npos) << err;
  EXPECT_EQ(listDir(dir.path), (std::vector<std::string>{"s.txt"}));
}

// A markup source the viewer could never address is refused before it is read.
TEST(PkgDoc, MarkupSourceBeyondTwoGigabytesIsRefusedUnread) {
  TempDir dir;
  std::string src = dir / "big.txt";
  writeFile(src, "");
  // INT32_MAX + 1 is the first size past the range of an int32_t offset. The raw source of the
  // same size is tested above; here the markup path has to refuse it.
  ASSERT_EQ(truncate(src.c_str(), off_t(INT32_MAX) + 1), 0);
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "O.EXE", src});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.txt: the document is too large"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir / "O.EXE"));
}

// Header numbers that still leave the text in place, yet are wrong: dump says which.
TEST(PkgDump, IndexBeforeTheLanguageBlockAndWrongLineCount) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "one\ntwo\n", {});
  RunResult good = runPkg({"dump", doc});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(dumpValue(parseDump(good.out), "lineCheck"), "valid");
  std::string image = readFile(doc);
  uint32_t off = uint32_t(std::stoul(dumpValue(parseDump(good.out), "documentOffset")));
  // key is the line of the dump that must name the damage, value its exact text. With a language
  // size of -54 the index would start at 132 - 54 = 78, inside the header. The text holds two line
  // ends, so the right count is 3.
  struct Case {
    const char* name;
    int32_t languageSize, indexSize, totalLines;
    const char* key;
    const char* value;
  } cases[] = {
      {"index over the header", -54, 54 * 2, 3, "index", "damaged (indexSize 108)"},
      {"too many lines", 1226, 0, 7, "lineCheck", "the text holds 3 lines, not 7"},
      {"too few lines", 1226, 0, 1, "lineCheck", "the text holds 3 lines, not 1"},
  };
  for (auto& c : cases) {
    DocumentHeader h;
    ASSERT_EQ(decodeDocumentHeader(reinterpret_cast<const uint8_t*>(image.data()) + off, &h), 0);
    h.languageSize = c.languageSize;
    h.indexSize = c.indexSize;
    h.totalLines = c.totalLines;
    std::string bad = image;
    encodeDocumentHeader(&h, reinterpret_cast<uint8_t*>(bad.data()) + off);
    writeFile(dir / "bad.exe", bad);
    RunResult r = runPkg({"dump", dir / "bad.exe"});
    EXPECT_EQ(r.status, 1) << c.name;
    auto d = parseDump(r.out);
    EXPECT_EQ(dumpValue(d, "headerCheck"), "valid") << c.name;
    // The header was changed and the seal still holds: it covers the viewer and not these numbers,
    // so dump has to check them itself.
    EXPECT_EQ(dumpValue(d, "seal"), "intact") << c.name;
    EXPECT_EQ(dumpValue(d, c.key), c.value) << c.name;
  }
}

}  // namespace

namespace {

// A raw text of several megabytes goes through the block writer: the same text and line
// count come back whether the writes run in a second thread or in line, and a disk that
// fills part way (a file size limit) gives one message and leaves nothing.
TEST(PkgDoc, LargeRawTextOnBothPathsAndAFullDisk) {
  TempDir dir;
  std::mt19937 g(5);
  std::string text;
  // Lines of 20 to 89 printable characters stay below the viewer's limits, so the full-disk run
  // below can expect its single message and no warnings.
  while (text.size() < (size_t(5) << 20) + 123) {
    size_t n = 20 + g() % 70;
    for (size_t i = 0; i < n; i++) text += char(32 + g() % 95);
    text += "\r\n";
  }
  writeFile(dir / "big.txt", text);
  const std::vector<std::string> args = {"doc",           "--viewer", probePath(),      "--out",
                                         dir / "BIG.EXE", "--raw",    (dir / "big.txt")};
  for (bool oneThread : {false, true}) {
    // The variable is inherited by vrn-pkg and removed right after the run, so that later runs are
    // not affected.
    if (oneThread) setenv("VRN_ONE_THREAD", "1", 1);
    RunResult r = runPkg(args);
    unsetenv("VRN_ONE_THREAD");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both texts of several
    // megabytes on a failure.
    EXPECT_TRUE(dumpText(dir / "BIG.EXE") == text) << oneThread;
    EXPECT_EQ(dumpValue(parseDump(runPkg({"dump", dir / "BIG.EXE"}).out), "totalLines"),
              std::to_string(std::count(text.begin(), text.end(), '\r') + 1));
    ASSERT_EQ(unlink((dir / "BIG.EXE").c_str()), 0);
  }

  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // 3 MiB, less than the text of 5 MiB, so the write stops part way. Only the soft limit is
  // lowered; raising it again up to the old hard limit needs no privilege.
  struct rlimit low = {rlim_t(3) << 20, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  RunResult r = runPkg(args);
  // Restored before the checks, since the limit applies to the test program too and vrn-pkg merely
  // inherits it.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vrn-pkg: " + (dir / "BIG.EXE") + ": write failed: File too large\n");
  EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"big.txt"});
}

}  // namespace

namespace {

// What stands at a path, as lstat sees it, for "left as it was".
struct NodeState {
  // The zero defaults stand for a path with nothing at it, so a node that has vanished compares as
  // changed.
  mode_t mode = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  std::string target;  // of a link
};

NodeState nodeState(const std::string& path) {
  NodeState n;
  struct stat st;
  // lstat looks at a link itself. stat would follow it, and a link replaced by a copy of its file
  // could go unnoticed.
  if (lstat(path.c_str(), &st) != 0) return n;
  n.mode = st.st_mode, n.ino = st.st_ino, n.rdev = st.st_rdev;
  char buf[4096];
  // Fails for whatever is not a link and leaves the target empty.
  ssize_t len = readlink(path.c_str(), buf, sizeof buf);
  if (len > 0) n.target.assign(buf, size_t(len));
  return n;
}

// The inode number is compared as well, so a node removed and made again with the same kind and
// mode normally counts as changed.
bool operator==(const NodeState& a, const NodeState& b) {
  return a.mode == b.mode && a.ino == b.ino && a.rdev == b.rdev && a.target == b.target;
}

// Makes the node; false where this machine does not let it be made.
bool makeNode(const std::string& kind, const std::string& path, const std::string& dir) {
  // Character device 1, 3 is the one behind /dev/null on Linux. Making it needs privileges, which
  // is why the caller allows this kind to fail.
  if (kind == "device") return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (kind == "fifo") return mkfifo(path.c_str(), 0600) == 0;
  if (kind == "folder") return mkdir(path.c_str(), 0700) == 0;
  if (kind == "link to a file") return symlink((dir + "/kept").c_str(), path.c_str()) == 0;
  if (kind == "link to nothing") return symlink((dir + "/missing").c_str(), path.c_str()) == 0;
  if (kind == "socket") {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A socket's path must fit into the fixed array of the address with its terminator.
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind creates the node in the file system, and it stays there after the descriptor is closed.
    bool made = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return made;
  }
  return false;
}

}  // namespace

// An --out that exists and is no regular file is refused before anything is written,
// and stays as it was: the rename would have put a file in its place, a system's
// /dev/null too. doc, seal and auth write through the same output.
TEST(PkgOutput, AnOutputThatIsNoRegularFileIsRefusedAndKept) {
  std::string dist = pkgPath().substr(0, pkgPath().rfind('/'));
  for (const char* kind : {"device", "fifo", "socket", "folder", "link to a file", "link to nothing"}) {
    for (const char* command : {"doc", "seal", "auth"}) {
      TempDir dir;
      writeFile(dir / "src", "line\r\n");
      writeFile(dir / "kept", "the user's own");
      // auth is given a folder, finds these two programs in it and writes VRN_AUTH.EXE beside
      // them, so the node under test must have that name for this command.
      writeFile(dir / "VRN.EXE", "vrn");
      writeFile(dir / "VRN_DOC.EXE", "doc");
      std::string out = std::string(command) == "auth" ? dir / "VRN_AUTH.EXE" : dir / "OUT.EXE";
      bool made = makeNode(kind, out, dir.path);
      // Only the device may be impossible to make; a failure with another kind is an error of the
      // test itself and stops it below.
      if (std::string(kind) == "device") VRN_REQUIRE(made, "making a device node needs root");
      ASSERT_TRUE(made) << kind;
      NodeState before = nodeState(out);
      auto listed = listDir(dir.path);
      std::vector<std::string> args;
      if (std::string(command) == "doc") args = {"doc", "--viewer", probePath(), "--raw", "--out", out, dir / "src"};
      if (std::string(command) == "seal") args = {"seal", "--out", out, dist + "/vrn_auth.bare"};
      if (std::string(command) == "auth") args = {"auth", "--checker", dist + "/vrn_auth.bare", dir.path};
      RunResult r = runPkg(args);
      EXPECT_EQ(r.status, 1) << kind << ", " << command << ": " << r.err;
      // The whole output is compared, so the refusal must be the single message for each command
      // and kind of node.
      EXPECT_EQ(r.err, "vrn-pkg: " + out + ": not a regular file; nothing written\n") << kind << ", " << command;
      EXPECT_TRUE(nodeState(out) == before) << kind << ", " << command;
      EXPECT_EQ(listDir(dir.path), listed) << kind << ", " << command;
      // For the link to a file this shows that the output was not written through the link.
      EXPECT_EQ(readFile(dir / "kept"), "the user's own") << kind << ", " << command;
    }
  }
}

// A regular file at --out is replaced in one rename: another name of the old file keeps
// the old bytes.
TEST(PkgOutput, ARegularOutputIsReplacedByARename) {
  TempDir dir;
  writeFile(dir / "src", "line\r\n");
  writeFile(dir / "OUT.EXE", "old");
  // Both names lead to one file. Writing into it in place would change what "other" shows; a
  // rename gives OUT.EXE a new file and leaves the old one to "other".
  ASSERT_EQ(link((dir / "OUT.EXE").c_str(), (dir / "other").c_str()), 0);
  RunResult r = runPkg({"doc", "--viewer", probePath(), "--raw", "--out", dir / "OUT.EXE", dir / "src"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "other"), "old");
  EXPECT_EQ(dumpText(dir / "OUT.EXE"), "line\r\n");
}

// Every allocation that fails, in cmark, gumbo, ICU or operator new, ends the build with
// one message and status 1, and nothing is written: under a falling address space limit
// each run either builds or says so.
TEST(PkgDoc, OutOfMemoryIsAMessageAndStatusOne) {
  if (kVrnSanitized) GTEST_SKIP() << "an address space limit stops a sanitized program before it starts";
  TempDir dir;
  std::string md;
  // About 3 MB of headings, emphasis, links, code, lists and HTML, so that memory runs out in
  // different stages as the limit changes.
  for (int i = 0; md.size() < 3000000; i++)
    md += "## Part " + std::to_string(i) + "\n\nSome *text* with a [link](http://example.com/" + std::to_string(i) +
          ") and `code`.\n\n- an item\n- another <b>one</b>\n\n<div><p>html " + std::to_string(i) + "</div>\n\n";
  writeFile(dir / "big.md", md);
  std::string out = dir / "OUT.EXE", src = dir / "big.md";
  int outOfMemory = 0, built = 0;
  // 21 limits from 40 to 160 MiB in steps of 6. Where a given limit strikes depends on the
  // machine, so a run may end either way.
  for (long mib = 40; mib <= 160; mib += 6) {
    std::string err;
    int st = runPkgUnderLimit(RLIMIT_AS, rlim_t(mib) << 20,
                              {"doc", "--viewer", probePath(), "--markdown", "--out", out, src}, dir / "err", &err);
    // An uncaught exception or a null pointer from a failed allocation would end the program by a
    // signal, which is ruled out here for every limit.
    ASSERT_TRUE(WIFEXITED(st)) << mib << " MiB: signal " << WTERMSIG(st) << ": " << err;
    if (WEXITSTATUS(st) == 127) continue;  // too little to load the libraries
    if (WEXITSTATUS(st) == 0) {
      built++;
      // The capital letters of OUT.EXE sort before the small ones of big.md.
      EXPECT_EQ(listDir(dir.path), (std::vector<std::string>{"OUT.EXE", "big.md"})) << mib << " MiB";
      unlink(out.c_str());
      continue;
    }
    outOfMemory++;
    EXPECT_EQ(WEXITSTATUS(st), 1) << mib << " MiB: " << err;
    EXPECT_EQ(err, "vrn-pkg: " + src + ": out of memory\n") << mib << " MiB";
    EXPECT_EQ(listDir(dir.path), (std::vector<std::string>{"big.md"})) << mib << " MiB";
  }
  // Both outcomes must occur, or the range of limits no longer covers the point where memory
  // begins to suffice.
  EXPECT_GT(outOfMemory, 0);
  EXPECT_GT(built, 0);
}

// Names in messages, from the command line or read from a file, and dump --text on a
// terminal: an escape sequence or a bell in them is shown, never sent raw.
TEST(PkgMessages, ControlCharactersAreShownNeverRaw) {
  // Besides the ASCII control characters and 0x7F, this looks for U+0080 to U+009F, written in
  // UTF-8 as 0xC2 and a byte from 0x80 to 0x9F. Some terminals act on these as they do on escape
  // sequences. Line ends and tabs are allowed.
  auto noControls = [](const std::string& s) {
    for (size_t i = 0; i < s.size(); i++) {
      uint8_t c = uint8_t(s[i]);
      if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) return false;
      if (c == 0xC2 && i + 1 < s.size() && uint8_t(s[i + 1]) >= 0x80 && uint8_t(s[i + 1]) < 0xA0) return false;
    }
    return true;
  };
  TempDir dir;
  // Holds an escape sequence, a bell and U+009B, which is the one-character form of ESC [. The
  // literal is split because the 2 would be taken into the hex escape. The file is not created, so
  // the message is about a missing source.
  std::string evil = dir /
                     "a\x1b[31mred\x07\xC2\x9B"
                     "2J.md";
  RunResult missing = runPkg({"doc", "--viewer", probePath(), "--markdown", "--out", dir / "OUT.EXE", evil});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(noControls(missing.err)) << missing.err;
  // The printable part of the name must remain, so that the reader can still recognise the file.
  EXPECT_NE(missing.err.find("[31mred"), std::string::npos) << missing.err;

  writeFile(dir / "src", "line\r\n");
  // Here the control characters come from inside a file: an unknown entry name is quoted in the
  // message.
  writeFile(dir / "lang", "name\x1b]0;title\x07=x\n");
  RunResult lang = runPkg(
      {"doc", "--viewer", probePath(), "--raw", "--language", dir / "lang", "--out", dir / "OUT.EXE", dir / "src"});
  EXPECT_EQ(lang.status, 1);
  EXPECT_NE(lang.err.find("unknown name"), std::string::npos) << lang.err;
  EXPECT_TRUE(noControls(lang.err)) << lang.err;

  writeFile(dir / "raw",
            "a\x1b[2Jb\x07"
            "c\r\nnext\tline\r\n");
  ASSERT_EQ(runPkg({"doc", "--viewer", probePath(), "--raw", "--out", dir / "DOC.EXE", dir / "raw"}).status, 0);
  EXPECT_EQ(dumpText(dir / "DOC.EXE"),
            "a\x1b[2Jb\x07"
            "c\r\nnext\tline\r\n")
      << "a pipe gets the stored bytes";
  for (const char* locale : {"C.UTF-8", "C"}) {
    PtyOptions options;
    // LC_ALL and LC_CTYPE would override LANG. Set to empty they count as not set, so LANG
    // decides.
    options.env = {std::string("LANG=") + locale, "LC_ALL=", "LC_CTYPE="};
    PtySession s = startOnPty({pkgPath(), "dump", "--text", dir / "DOC.EXE"}, options);
    EXPECT_EQ(finishPty(&s), 0);
    EXPECT_TRUE(noControls(s.out)) << s.out;
    // In a UTF-8 locale the two control bytes appear as their code page 437 pictures, ESC as ← and
    // the bell as •. The C locale cannot show these, so a ? takes their place.
    std::string shown = std::string(locale) == "C" ? "a?[2Jb?c"
                                                   : "a\xE2\x86\x90[2Jb\xE2\x80\xA2"
                                                     "c";
    EXPECT_NE(s.out.find(shown), std::string::npos) << locale << ": " << s.out;
    EXPECT_NE(s.out.find("next\tline"), std::string::npos) << locale << ": " << s.out;
  }
}
