// Start-up: the password, the notice, the measured text, and every failure message
// with its exit status, from the sealed viewer itself where the program must end.
#include "viewer/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "format/byte_scan.h"
#include "format/le.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

using vrn_test::PrintTo;

// The stream closes when the function returns, so the text is in the file before the caller hands
// the path on.
std::string writeText(const std::string& name, const std::string& text) {
  std::string path = testTempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << text;
  return path;
}

// The loop variable is unsigned so that bytes from 0x80 up reach keyOf as positive values.
std::vector<uint16_t> typed(const std::string& s) {
  std::vector<uint16_t> k;
  for (unsigned char c : s) k.push_back(keyOf(c));
  return k;
}

class Startup : public DocumentTest {};

TEST_F(Startup, PlainDocumentReachesTheLoopWithoutAKey) {
  std::string doc = buildDocument("plain", numberedLines(30), {"--title", "Plain"});
  ASSERT_FALSE(doc.empty());
  std::vector<uint16_t> one = {KEY_DOWN};
  ASSERT_EQ(openDocument(doc, 25, one), 0);
  // The queue held only this key. Had start-up read one, KEY_DOWN would be gone by now.
  EXPECT_EQ(readBiosKey(), KEY_DOWN);  // nothing was read on the way
  ViewerState& v = gViewer;
  // The text starts after the 132 bytes of the document header and the 1226 bytes that follow it,
  // where the language data lies. DamagedLanguageBlock and NoDocumentBlock below rely on the same
  // 132.
  EXPECT_EQ(v.textStart, int32_t(sealedDocumentOffset(doc)) + 132 + 1226);
  EXPECT_EQ(v.topOffset, v.textStart);
  EXPECT_EQ(v.topLine, 1);
  // One more than the 30 numbered lines of the source.
  EXPECT_EQ(v.totalLines, 31);
  EXPECT_EQ(v.screenRows, 25);
  EXPECT_EQ(v.columnShift, 0);
  EXPECT_EQ(v.indexSelected, 1);
  EXPECT_EQ(v.indexCursorRow, 7);
  EXPECT_EQ(v.indexFirst, 0);
  // The first line is stored as "L1" with CR and LF, 4 bytes.
  EXPECT_EQ(v.secondLineOffset, v.textStart + 4);
  EXPECT_FALSE(screenCursorVisible());
  // Bars are drawn, the text rows are still the cleared black screen.
  EXPECT_NE(screenRow(1).find("Plain"), std::string::npos);
  EXPECT_EQ(screenAttrAt(1, 2), 0x00);
}

// Each text start is taken relative to the offset of its own sealed document, so the difference
// shows the font alone. The first value has to be saved before the second openDocument, which
// fills the same gViewer.
TEST_F(Startup, FontMovesTheTextBy4096Bytes) {
  std::string font = writeText("font.bin", std::string(4096, '\x55'));
  std::string plain = buildDocument("nofont", "same text\n");
  std::string withFont = buildDocument("withfont", "same text\n", {"--font", font});
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(withFont.empty());
  ASSERT_EQ(openDocument(plain, 25), 0);
  int32_t a = gViewer.textStart - int32_t(sealedDocumentOffset(plain));
  ASSERT_EQ(openDocument(withFont, 25), 0);
  int32_t b = gViewer.textStart - int32_t(sealedDocumentOffset(withFont));
  EXPECT_EQ(b - a, 4096);
}

struct PasswordCase {
  const char* name;
  std::string password;  // the document's
  std::vector<uint16_t> keys;
  // What openDocument returns: 0 when the document opens, 1 when the password is refused.
  int result;
};

// Startup is already a gtest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class Password : public Startup, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Password, IsCheckedBeforeAnythingIsShown) {
  const PasswordCase& c = GetParam();
  // The line end in the file is not part of the password: the case Right types none and still
  // matches.
  std::string file = writeText(std::string("pw_") + c.name, c.password + "\n");
  std::string doc = buildDocument(std::string("pwdoc_") + c.name, "secret text\n", {"--password-file", file});
  ASSERT_FALSE(doc.empty());
  // The prompt and the refusal go to standard output, not to the viewer's screen, so they are
  // checked in the captured text.
  testing::internal::CaptureStdout();
  int result = openDocument(doc, 25, c.keys);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, c.result);
  EXPECT_NE(out.find(gLanguage.passwordPrompt), std::string::npos) << out;
  EXPECT_EQ(out.find(c.password), std::string::npos) << "the password is never echoed";
  if (c.result == 0) {
    EXPECT_TRUE(screenIsOpen());
  } else {
    EXPECT_NE(out.find(std::string("\n") + gLanguage.wrongPasswordMessage + "\n"), std::string::npos) << out;
    // A refused password ends start-up before the screen is opened.
    EXPECT_FALSE(screenIsOpen());
  }
}

// Lets the table write a key sequence as typed text plus special keys. The right-hand lists spell
// out their vector type because a bare braced list cannot be an operand of +.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 26 small letters and the 24 capitals A to X: exactly the 50 characters that the password field
// keeps.
const std::string k50 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

// Esc ends the entry like Enter and what was typed is still compared, so it opens with "qzx7" and
// fails with nothing. Backspace turns "qzxq" into "qzx", and the 7 completes it. Left and F1
// neither add a character nor move the cursor: "qz" and "x7" still join to "qzx7". Of 51 keys the
// last is dropped, so the first 50 match, while 49 correct characters are not accepted as a
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, Password,
    ::testing::Values(
        PasswordCase{"Right", "open sesame", typed("open sesame") + std::vector<uint16_t>{KEY_ENTER}, 0},
        PasswordCase{"Wrong", "open sesame", typed("open sesamE") + std::vector<uint16_t>{KEY_ENTER}, 1},
        PasswordCase{"EscChecksWhatWasTyped", "qzx7", typed("qzx7") + std::vector<uint16_t>{KEY_ESC}, 0},
        PasswordCase{"EscWithNothingTyped", "qzx7", {KEY_ESC}, 1},
        PasswordCase{
            "BackspaceCorrects", "qzx7",
            typed("qzxq") + std::vector<uint16_t>{KEY_BACKSPACE} + typed("7") + std::vector<uint16_t>{KEY_ENTER}, 0},
        PasswordCase{
            "ArrowsAddNothing", "qzx7",
            typed("qz") + std::vector<uint16_t>{KEY_LEFT, KEY_F1} + typed("x7") + std::vector<uint16_t>{KEY_ENTER}, 0},
        PasswordCase{"FiftyOneTypedFiftyKept", k50, typed(k50 + "Z") + std::vector<uint16_t>{KEY_ENTER}, 0},
        PasswordCase{"FortyNineIsNotFifty", k50, typed(k50.substr(0, 49)) + std::vector<uint16_t>{KEY_ENTER}, 1}),
    CaseName());

TEST_F(Startup, PasswordFieldEchoesAsterisksInYellowAfterThePrompt) {
  std::string file = writeText("pw_echo", "abc\n");
  std::string doc = buildDocument("pw_echo", "text\n", {"--password-file", file});
  ASSERT_FALSE(doc.empty());
  testing::internal::CaptureStdout();
  int result = openDocument(doc, 25, typed("abc") + std::vector<uint16_t>{KEY_ENTER});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  // Captured output is not a terminal: no escape sequences, the field by blanks.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  size_t prompt = out.find(gLanguage.passwordPrompt);
  ASSERT_NE(prompt, std::string::npos);
  // The search starts at the prompt, so an asterisk printed before it would not count.
  EXPECT_NE(out.find('*', prompt), std::string::npos);
  EXPECT_EQ(out.find("abc"), std::string::npos);
}

// The parameter is the length of the notice text in characters.
class Notice : public Startup, public ::testing::WithParamInterface<int> {};

TEST_P(Notice, BoxIsCentredOnRowsElevenToThirteenAndClearedAfterAKey) {
  int length = GetParam();
  std::string text(size_t(length), 'N');
  // The language file sets the notice to a text of known length, from which the box's columns can
  // be worked out.
  std::string lang = writeText("notice" + std::to_string(length) + ".lng", "startNotice=" + text + "\n");
  std::string doc =
      buildDocument("notice" + std::to_string(length), numberedLines(30), {"--notice", "--language", lang});
  ASSERT_FALSE(doc.empty());
  // The first key closes the notice. The second has to be left for the key loop, which shows that
  // no further key was taken.
  std::vector<uint16_t> keys = {0x1E61, KEY_DOWN};
  ASSERT_EQ(openDocument(doc, 25, keys), 0);
  EXPECT_EQ(readBiosKey(), KEY_DOWN) << "the notice takes exactly one key";
  // The box reaches two columns beyond the text on either side. For 65 characters the halved
  // margin is 15 / 2 = 7, so left is 7 - 1 = 6 and right is 7 + 65 + 2 = 74.
  int left = (80 - length) / 2 - 1;
  int right = (80 - length) / 2 + length + 2;
  // Columns 8 to 73 are blanked; what of the frame lies outside them stays.
  for (int y = 11; y <= 13; y++)
    for (int x = 1; x <= 80; x++) {
      // The two side columns belong to the frame on all three rows, the columns between them only
      // on rows 11 and 13.
      bool frame = x == left || x == right || (y != 12 && x > left && x < right);
      bool stays = (x < 8 || x > 73) && x >= left && x <= right;
      if (stays && frame) {
        EXPECT_EQ(screenAttrAt(x, y), 0x4F) << x << "," << y;
      } else if (stays) {
        // Reached for one cell only: (7, 12) with length 65, inside the frame but left of the
        // blanked columns.
        EXPECT_EQ(screenAttrAt(x, y), 0x44) << x << "," << y;
      } else {
        EXPECT_EQ(screenCharAt(x, y), ' ') << x << "," << y;
        EXPECT_EQ(screenAttrAt(x, y), 0x00) << x << "," << y;
      }
    }
  // Columns 6, 7 and 74 are what is left of this box, so the frame characters themselves can be
  // checked: two corners, a horizontal and a vertical piece.
  if (length == 65) {
    EXPECT_EQ(left, 6);
    EXPECT_EQ(right, 74);
    EXPECT_EQ(screenCharAt(6, 11), 0xC9);
    EXPECT_EQ(screenCharAt(7, 11), 0xCD);
    EXPECT_EQ(screenCharAt(74, 13), 0xBC);
    EXPECT_EQ(screenCharAt(6, 12), 0xBA);
    EXPECT_EQ(screenCharAt(7, 12), ' ');
  }
}

// Length 1 gives columns 38 to 42 and length 40 gives 19 to 62, both within 8 to 73, so nothing of
// the box may stay. Only 65 reaches past both edges.
INSTANTIATE_TEST_SUITE_P(Lengths, Notice, ::testing::Values(1, 40, 65));

// ---- The sealed viewer, where the program itself must end -----------------------

struct ViewerRun {
  int status;
  std::string out;
};

// Standard input is /dev/null, so a viewer that gets past its checks finds end of file instead of
// waiting for a key.
ViewerRun runViewer(const std::string& path) {
  ViewerRun r;
  r.status = runShell(shellQuote(path) + " </dev/null", &r.out);
  return r;
}

// Writes an altered copy and leaves the source file as it was, so the tests can share one good
// document. `at` counts from the start of the file, not of the document; a position past the end
// changes nothing. The addition wraps at 256, so a delta of 1 always alters the byte.
std::string patched(const std::string& name, const std::string& from, size_t at, uint8_t delta, bool fixSum) {
  std::vector<uint8_t> d = readBytes(from);
  uint32_t off = sealedDocumentOffset(from);
  if (at < d.size()) d[at] = uint8_t(d[at] + delta);
  // The header sum is stored in the four bytes from offset 3. It is computed after the byte has
  // changed, so the sum check passes and a later check has to find the damage.
  if (fixSum) writeLe32(d.data() + off + 3, computeDocumentHeaderSum(d.data() + off));
  std::string path = testTempDir() + "/" + name;
  writeBytes(path, d);
  // runViewer executes the copy directly, which needs the execute permission.
  runShell("chmod +x " + shellQuote(path));
  return path;
}

class SealedFailures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { good = buildDocument("good", numberedLines(10)); }
  // Built once for the suite. The tests only read it or patch copies of it.
  static std::string good;
  uint32_t off() { return sealedDocumentOffset(good); }
};
std::string SealedFailures::good;

TEST_F(SealedFailures, ModifiedProgramImage) {
  // Byte 200 lies in the program, ahead of the sealed document. The expected message is a fixed
  // text, unlike those taken from gLanguage further down.
  ViewerRun r = runViewer(patched("image.EXE", good, 200, 1, false));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nEXE file modified !\n");
}

TEST_F(SealedFailures, NoDocumentBlock) {
  std::vector<uint8_t> d = readBytes(good);
  // One byte short of the 132-byte header. The program image is still whole, so the viewer gets
  // past that check and reports the missing document.
  d.resize(off() + 131);
  std::string path = testTempDir() + "/short.EXE";
  writeBytes(path, d);
  runShell("chmod +x " + shellQuote(path));
  ViewerRun r = runViewer(path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nDocument not found !\n");
}

TEST_F(SealedFailures, DamagedLanguageBlock) {
  // 100 bytes into the data behind the header; the header and its sum stay intact, so only the
  // language check can object.
  ViewerRun r = runViewer(patched("lang.EXE", good, off() + 132 + 100, 1, false));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nLanguage data corrupted !\n");
}

TEST_F(SealedFailures, WrongSignatureWithMatchingSum) {
  // With the sum made to match again, the signature is the only thing wrong.
  ViewerRun r = runViewer(patched("magic.EXE", good, off() + 0, 1, true));
  EXPECT_EQ(r.status, 1);
  // The viewer ran as a separate process. Opening the good document here fills this process's
  // gLanguage with the text to compare against.
  ASSERT_EQ(openDocument(good, 25), 0);
  EXPECT_EQ(r.out, std::string("\n") + gLanguage.badDocumentMessage + "\n");
}

TEST_F(SealedFailures, HeaderSumMismatch) {
  // Byte 40 is covered by the header sum, and the stored sum is left as it was.
  ViewerRun r = runViewer(patched("sum.EXE", good, off() + 40, 1, false));
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(openDocument(good, 25), 0);
  EXPECT_EQ(r.out, std::string("\n") + gLanguage.damagedHeaderMessage + "\n");
}

// Settles the order of the checks: the sum is compared before the signature, so with both wrong
// the damaged header is reported. The second patch starts from the first copy, which keeps both
// changes.
TEST_F(SealedFailures, BothSignatureAndSumWrongIsTheDamagedHeader) {
  std::string magic = patched("both1.EXE", good, off() + 0, 1, false);
  ViewerRun r = runViewer(patched("both.EXE", magic, off() + 40, 1, false));
  ASSERT_EQ(openDocument(good, 25), 0);
  EXPECT_EQ(r.out, std::string("\n") + gLanguage.damagedHeaderMessage + "\n");
}

// Standard output that is no terminal (a pipe, a file, the /dev/null put in place of a
// closed one) takes the text of a printable document without a password; any other
// document is refused with one line on standard error that says why, and standard
// output gets nothing.
TEST_F(SealedFailures, NoTerminalRefusesADocumentNotMarkedPrintable) {
  const std::string out = testTempDir() + "/noterm.out", err = testTempDir() + "/noterm.err";
  std::string passwordFile = testTempDir() + "/noterm.pw";
  writeBytes(passwordFile, std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't', '\n'});
  // Marked printable, so the password is the only reason left to refuse it.
  std::string locked = buildDocument("noterm_locked", numberedLines(10), {"--print", "--password-file", passwordFile});
  const std::string st = testTempDir() + "/noterm.status";
  struct Case {
    const char* name;
    std::string doc, inner, outer, why;  // the viewer's own redirection, the group's
  };
  for (const Case& c :
       {Case{"to a file", good, " >" + shellQuote(out), "", "printable"}, Case{"closed", good, " >&-", "", "printable"},
        Case{"through a pipe", good, "", " | cat >" + shellQuote(out), "printable"},
        Case{"with a password", locked, " >" + shellQuote(out), "", "password"}}) {
    // The output file is created empty because the case "closed" never writes to it, yet it is
    // read below. Removing the old error file keeps one case's message out of the next.
    runShell("rm -f " + shellQuote(out) + " " + shellQuote(err) + "; : >" + shellQuote(out));
    // The viewer's own status, also at the head of a pipe.
    runShell("{ " + shellQuote(c.doc) + " </dev/null" + c.inner + " 2>" + shellQuote(err) + "; echo $? >" +
             shellQuote(st) + "; }" + c.outer);
    EXPECT_EQ(readFile(st), "1\n") << c.name;
    std::string e = readFile(err);
    EXPECT_EQ(e.substr(0, 13), "VRN_DOC.EXE: ") << c.name;
    EXPECT_NE(e.find(c.why), std::string::npos) << c.name << ": " << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << c.name << ": " << e;
    EXPECT_EQ(readFile(out), "") << c.name;
  }
}

// The text through a pipe or into a file is byte for byte what dump --text --utf8 gives:
// UTF-8, LF, the colour codes and hidden marks gone; status 0.
TEST_F(SealedFailures, NoTerminalWritesThePlainTextOfAPrintableDocument) {
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and E1 would become part of it.
  std::string source =
      "#\xFF"
      "E1Title#\xFF@@ in colour\nF\xC3\xBC"
      "r alle\n";
  for (int i = 0; i < 3000; i++)
    source += "Line " + std::to_string(i) +
              " \xE2\x95\x90 !\xFF"
              "hidden\n";
  // With --raw the codes stand in the source as bytes; the UTF-8 test below writes them as brace
  // markup.
  std::string doc = buildDocument("noterm_print", source, {"--print", "--raw"});
  const std::string viaPipe = testTempDir() + "/plain.pipe", viaFile = testTempDir() + "/plain.file",
                    dumped = testTempDir() + "/plain.dump";
  const std::string st = testTempDir() + "/plain.status";
  runShell("{ " + shellQuote(doc) + " </dev/null; echo $? >" + shellQuote(st) + "; } | cat >" + shellQuote(viaPipe));
  EXPECT_EQ(readFile(st), "0\n");
  EXPECT_EQ(runShell(shellQuote(doc) + " </dev/null >" + shellQuote(viaFile)), 0);
  // The reference text comes from the packaging tool, run on the same document.
  ASSERT_EQ(runShell(shellQuote(std::string(VRN_DIST_DIR) + "/vrn-pkg") + " dump --text --utf8 " + shellQuote(doc) +
                     " >" + shellQuote(dumped)),
            0);
  std::string want = readFile(dumped);
  // Only the mark goes, the word "hidden" stays. Each line is then 17 bytes plus its digits: 51000
  // + 10890 = 61890 for the 3000 lines. The bound keeps two empty or cut-off files from passing as
  // equal.
  EXPECT_GT(want.size(), 60000u);
  EXPECT_EQ(want.find('\r'), std::string::npos);
  EXPECT_EQ(readFile(viaPipe), want);
  EXPECT_EQ(readFile(viaFile), want);
  // A reader that stops early ends the output without a message.
  std::string err = testTempDir() + "/plain.err";
  // head leaves after 10 bytes, so a later write by the viewer meets a pipe without a reader. Only
  // the viewer's standard error is collected.
  runShell(shellQuote(doc) + " </dev/null 2>" + shellQuote(err) + " | head -c 10 >/dev/null");
  EXPECT_EQ(readFile(err), "");
}

// A UTF-8 document through a pipe: its characters as they are, the codes gone.
TEST_F(SealedFailures, NoTerminalWritesAUtf8DocumentAsItIs) {
  // Code page 437 has no Cyrillic or Japanese, so these characters survive only if the text is not
  // converted on the way. The tab has to come through as a tab, and the text behind the hidden
  // mark stays.
  std::string doc =
      buildDocument("noterm_utf8", "{#E@}Заголовок{#} 日本語\n\tcafé ❯ {!}end\n", {"--print", "--encoding", "utf-8"});
  const std::string out = testTempDir() + "/utf8.pipe";
  runShell(shellQuote(doc) + " </dev/null | cat >" + shellQuote(out));
  EXPECT_EQ(readFile(out), "Заголовок 日本語\n\tcafé ❯ end\n");
}

}  // namespace
