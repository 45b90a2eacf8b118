// The viewer's reads against documents built by vrn-pkg: header, positioned reads,
// multi-block reads and the start-up measurement of the text's end.
#include "viewer/store/doc_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "format/byte_scan.h"
#include "format/seal.h"
#include "tests/support/pkg_fixture.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/language.h"

namespace {

// Checks the viewer's file reading against documents whose source text is known, so expected bytes
// and offsets can be worked out from that text. Most tests open a document in this process and
// then look at gDocument, gViewer and gSealRecord, which openDocument must have filled first. The
// last two tests run the built document as a program and compare its exit status and output.
// Offsets in gViewer count from the start of the file, so the tests add or subtract textStart.
std::string lines(int count, int width) {
  // `count` lines of `width` bytes each, CR LF included.
  std::string s;
  // The CR LF takes two bytes of the width, so the width must be at least 2; a smaller one would
  // turn into a huge size_t.
  for (int i = 0; i < count; i++) s += std::string(size_t(width - 2), char('a' + i % 26)) + "\r\n";
  return s;
}

// Gives the same text for the same seed. About one byte in nine is a CR and the others lie in 32
// to 231, so there are no zero bytes.
std::string randomText(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::string s(n, 0);
  for (auto& c : s) c = char(g() % 9 == 0 ? 13 : 32 + g() % 200);
  return s;
}

TEST(Reader, HeaderFieldsAndColoursReachTheViewerState) {
  TempDir dir;
  std::string doc = buildProbeDocument(
      dir, "one\r\ntwo", {"--title", "Reader test", "--text-colors", "14,4", "--bar-colors", "1,7", "--print"}, true);
  ASSERT_EQ(openDocument(doc), 0);
  EXPECT_STREQ(gDocument.header.title, "Reader test");
  EXPECT_EQ(gDocument.header.flags, DOC_PRINT);
  // One CR LF separates two lines; the last line counts although nothing ends it.
  EXPECT_EQ(gDocument.header.totalLines, 2);
  EXPECT_EQ(gViewer.textColor, 14);
  EXPECT_EQ(gViewer.backColor, 4);
  EXPECT_EQ(gViewer.origTextColor, 14);
  EXPECT_EQ(gViewer.origBackColor, 4);
  EXPECT_EQ(gViewer.barTextColor, 1);
  EXPECT_EQ(gViewer.barBackColor, 7);
  // The text follows the 132-byte header and the 1226-byte language block, 1358 bytes after the
  // start of the document.
  EXPECT_EQ(gViewer.textStart, int32_t(gSealRecord.documentOffset) + 132 + 1226);
}

TEST(Reader, ReadTextAtAnyOffsetGivesTheSourceBytes) {
  TempDir dir;
  std::string text = randomText(20000, 5);
  std::string doc = buildProbeDocument(dir, text, {}, true);
  ASSERT_EQ(openDocument(doc), 0);
  const int32_t ts = gViewer.textStart;
  std::mt19937 g(6);
  uint8_t buf[5000];
  for (int k = 0; k < 300; k++) {
    // Offsets go up to 20499 in a text of 20000 bytes, so some reads start at or past the end;
    // counts stay below the 5000 bytes of the buffer.
    int32_t off = int32_t(g() % 20500), count = int32_t(g() % 4500);
    // Cleared so that bytes left by the previous read cannot pass for a correct result.
    memset(buf, 0, sizeof buf);
    int32_t n = readTextAt(ts + off, count, buf);
    // A read is cut at the end of the text: offset 19000 with count 4000 gives 1000 bytes, and
    // offset 20300 gives 0, not -300.
    int32_t expect = std::max(0, std::min(count, 20000 - off));
    ASSERT_EQ(n, expect) << off << " " << count;
    // The start is capped at 20000 because substr throws when it lies past the end of the string,
    // even for zero characters.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)),
              text.substr(size_t(std::min(off, 20000)), size_t(n)));
  }
  // A read that starts before the text decodes the text bytes it holds correctly.
  int32_t n = readTextAt(ts - 4003, 4100, buf);
  ASSERT_EQ(n, 4100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 4003, 97), text.substr(0, 97));
  EXPECT_EQ(readTextAt(ts, 0, buf), 0);
  // An offset before the file yields 0 bytes, the same answer as an empty read.
  EXPECT_EQ(readTextAt(-5, 10, buf), 0);
}

TEST(Reader, TextReaderRunsOnAcrossBlocks) {
  TempDir dir;
  std::string text = randomText(50000, 7);
  std::string doc = buildProbeDocument(dir, text, {}, true);
  ASSERT_EQ(openDocument(doc), 0);
  TextReader r;
  ASSERT_EQ(textReaderOpen(&r, gViewer.textStart + 123), 0);
  std::string got;
  uint8_t buf[4000];
  for (;;) {
    // The 49877 bytes after offset 123 need at least 13 reads of 3999. A failed read also ends the
    // loop, and then shows as a text too short in the final comparison.
    int32_t n = textReaderRead(&r, buf, 3999);
    if (n <= 0) break;
    got.append(reinterpret_cast<char*>(buf), size_t(n));
  }
  textReaderClose(&r);
  EXPECT_EQ(got, text.substr(123));
}

struct WindowCase {
  const char* name;
  std::string text;
  int16_t rows;
  // Where the CR before the last page stands, so adding 2 gives the page's first byte. It is -2
  // when the last page begins at the start of the text, as if a CR LF came just before it.
  int32_t lastPageBreak;     // relative to textStart
  // Stays 0 when no second line is found, which includes a first CR at offset 274 or later.
  int32_t secondLineOffset;  // relative to textStart
};

TEST(Reader, FillFirstWindowCases) {
  // 150 bytes, a zero and 150 more make 301. Within the first 150 the wanted CR is at 38, which is
  // 112 before their end; the expected value takes that distance from the real end, 301 - 112 =
  // 189.
  std::string zeroInside = lines(30, 5) + std::string(1, '\0') + lines(30, 5);
  WindowCase cases[] = {
      {"fewer lines than a page", "a\r\nb\r\nc", 25, -2, 3},
      // 30 lines of 5 bytes: the 23rd CR from the end is the 8th, at 38.
      {"short text, more than a page", lines(30, 5), 25, 38, 5},
      {"exactly 4000 bytes", lines(100, 40), 25, 38 + 77 * 40, 40},
      {"long text", lines(250, 40), 25, 38 + 227 * 40, 40},
      {"long text, 50 rows", lines(250, 40), 50, 38 + 202 * 40, 40},
      // The window holds no CR: the last line starts the last page, after the 150th line's CR.
      {"last 4000 bytes hold no CR", lines(150, 40) + std::string(4000, 'z'), 25, 38 + 149 * 40, 40},
      // Fewer CRs than a page in the window: the first of them, the 131st line's, so
      // that the drawing's one window from the top reaches the end.
      {"last 4000 bytes hold too few CRs", lines(150, 210), 25, 208 + 130 * 210, 210},
      {"too few CRs, 50 rows", lines(150, 100), 50, 98 + 110 * 100, 100},
      // A zero byte ends the window's content early: the scan starts before it.
      {"zero byte inside", zeroInside, 25, 301 - (150 - 38), 5},
      {"first CR at 273", std::string(273, 'q') + "\r\n" + lines(3, 4), 25, -2, 275},
      {"first CR at 274", std::string(274, 'q') + "\r\n" + lines(3, 4), 25, -2, 0},
      {"no CR at all", std::string(9000, 'q'), 25, -2, 0},
      {"empty text", "", 25, -2, 0},
  };
  for (auto& c : cases) {
    TempDir dir;
    std::string doc = buildProbeDocument(dir, c.text, {}, true);
    ASSERT_EQ(openDocument(doc, c.rows), 0) << c.name;
    // Non-zero filler, so the zero expected right behind a short text can only have been written
    // by fillFirstWindow.
    memset(gViewer.pageWindow, 0x55, sizeof gViewer.pageWindow - 1);
    fillFirstWindow();
    EXPECT_EQ(gViewer.textLength, int32_t(c.text.size())) << c.name;
    EXPECT_EQ(gViewer.lastPageBreak - gViewer.textStart, c.lastPageBreak) << c.name;
    EXPECT_EQ(gViewer.secondLineOffset - gViewer.textStart, c.secondLineOffset) << c.name;
    // The window keeps the last 4000 bytes, or the whole text if it is shorter.
    size_t tail = std::min<size_t>(c.text.size(), 4000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gViewer.pageWindow), tail), c.text.substr(c.text.size() - tail))
        << c.name;
    EXPECT_EQ(gViewer.pageWindow[tail], 0) << c.name;
    EXPECT_EQ(gViewer.pageWindow[4000], 0) << c.name;
  }
}

TEST(Reader, HeaderOfAFileWithoutABlockDecodesZeros) {
  TempDir dir;
  std::string doc = buildProbeDocument(dir, "text", {}, true);
  ASSERT_EQ(openDocument(doc), 0);
  // The document has to open first, as the cut is made at the offset found then. The file now ends
  // exactly where the header would begin.
  ASSERT_EQ(truncate(doc.c_str(), off_t(gSealRecord.documentOffset)), 0);
  // Zeros: the magic is wrong and the sum of zeros matches, as the format says.
  EXPECT_EQ(readDocumentHeader(), -1);
  EXPECT_EQ(gDocument.header.totalLines, 0);
}

// The sealed probe reads its own file exactly as the viewer's start-up does.
struct ProbeCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they get the file and
  // the offset of its document block instead.
  void (*damage)(const std::string& doc, uint32_t documentOffset);
  int status;
  // Only the beginning of the output, since a run that starts normally goes on printing.
  const char* output;
};

// Rewrites the whole file with one byte changed; the result wraps modulo 256.
void patchByte(const std::string& path, int64_t at, int delta) {
  std::string s = readFile(path);
  s[size_t(at)] = char(uint8_t(s[size_t(at)]) + delta);
  writeFile(path, s);
}

TEST(Reader, StartUpFailuresOfTheSealedProbe) {
  // The cuts lie on both sides of the header's end: at 131 bytes its last byte is missing, at 132
  // the header is whole but no language data follows. Adding 1 to one language byte and taking 1
  // from the next leaves their sum unchanged, so that row expects a normal start.
  ProbeCase cases[] = {
      {"intact", [](const std::string&, uint32_t) {}, 0, "header: 0\n"},
      {"no block", [](const std::string& d, uint32_t o) { ASSERT_EQ(truncate(d.c_str(), o + 131), 0); }, 1,
       "\nDocument not found !\n"},
      {"ends right after the header",
       [](const std::string& d, uint32_t o) { ASSERT_EQ(truncate(d.c_str(), o + 132), 0); }, 1,
       "\nLanguage data corrupted !\n"},
      {"language text byte +1", [](const std::string& d, uint32_t o) { patchByte(d, o + 132 + 50, 1); }, 1,
       "\nLanguage data corrupted !\n"},
      {"language +1 and -1",
       [](const std::string& d, uint32_t o) {
         patchByte(d, o + 132 + 50, 1);
         patchByte(d, o + 132 + 51, -1);
       },
       0, "header: 0\n"},
      {"language tag", [](const std::string& d, uint32_t o) { patchByte(d, o + 132 + 2, 1); }, 1,
       "\nLanguage data corrupted !\n"},
      {"header sum", [](const std::string& d, uint32_t o) { patchByte(d, o + 40, 1); }, 1, "header: 1\n"},
      {"header magic, sum right",
       [](const std::string& d, uint32_t o) {
         // The magic is outside the sum.
         patchByte(d, o + 1, 1);
       },
       1, "header: -1\n"},
      {"viewer image changed", [](const std::string& d, uint32_t) { patchByte(d, 1000, 1); }, 1,
       "\nEXE file modified !\n"},
  };
  for (auto& c : cases) {
    TempDir dir;
    std::string doc = buildProbeDocument(dir, "first\r\nsecond\r\n", {}, true);
    // Opened here only to learn documentOffset; the damage comes afterwards, and the program
    // started next reads the changed file afresh.
    ASSERT_EQ(openDocument(doc), 0);
    c.damage(doc, gSealRecord.documentOffset);
    RunResult r = runProgram({doc});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, strlen(c.output)), c.output) << c.name;
  }
}

TEST(Reader, ProbeReadsWhatVrnPkgWrote) {
  TempDir dir;
  // Leaves out the final true that the other tests pass, and the text arrives converted: the index
  // mark is gone and LF has become CR LF. The second line therefore starts at 14 + 2 = 16, and the
  // final line end makes a third, empty line.
  std::string doc = buildProbeDocument(dir, "{index Start}Hello, reader.\nSecond line\n", {"--title", "Probe"});
  RunResult r = runProgram({doc, "25", "0", "40"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("title: Probe\n"), std::string::npos);
  EXPECT_NE(r.out.find("totalLines: 3\n"), std::string::npos);
  EXPECT_NE(r.out.find("secondLineOffset: 16\n"), std::string::npos);
  EXPECT_NE(r.out.find("escLabel: Exit\n"), std::string::npos);
  // The text is only 29 bytes long, so the 40 asked for stop at its end.
  EXPECT_NE(r.out.find("read: Hello, reader.\r\nSecond line\r\n\n"), std::string::npos);
}

}  // namespace
