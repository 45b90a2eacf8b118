// Alt+P and Ctrl+P on the headless screen, printing to files: the exact bytes of every
// range, markup at a step's end, the ports' order, and the screen as it was afterwards.
#include "viewer/commands/print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

std::string readFile(const std::string& path, bool* exists = nullptr) {
  std::ifstream f(path, std::ios::binary);
  if (exists) *exists = bool(f);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Lines "La".."Lb" as the viewer stores them, with or without the CR LF after the last.
std::string storedLines(int a, int b, bool lastEnded) {
  std::string s;
  for (int i = a; i <= b; i++) {
    s.append("L").append(std::to_string(i));
    if (i < b || lastEnded) s.append("\r\n");
  }
  return s;
}

std::vector<uint8_t> screenCells(void) { return screenBytes(); }

// Every port switched off, and a spooler that is not there for LPT1's default.
void clearPorts(void) {
  for (const char* name : {"LPT1", "LPT2", "LPT3"}) setenv(name, "", 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
}

class Printing : public DocumentTest {
 protected:
  void SetUp() override { clearPorts(); }
  void TearDown() override {
    DocumentTest::TearDown();
    clearPorts();
  }

  std::string target(const std::string& name) {
    std::string path = testTempDir() + "/" + name + ".prn";
    unlink(path.c_str());
    return path;
  }
  // Opens the document, presses the print key with the given keys queued for the
  // command, and checks that the screen is as it was before.
  void print(const std::string& doc, int rows, uint16_t key, const std::vector<uint16_t>& keys) {
    ASSERT_EQ(openDocument(doc, rows), 0);
    std::vector<uint8_t> before = screenCells();
    queued = keys;
    keysUseQueue(queued.data(), int(queued.size()));
    dispatchKey(key);
    EXPECT_EQ(screenCells(), before) << "the screen was not restored";
    EXPECT_FALSE(screenCursorVisible());
  }
  std::vector<uint16_t> queued;
};

std::string numberedDocument(void) {
  static std::string doc = buildDocument("PRINT100", numberedLines(100), {"--print"});
  return doc;
}

struct RangeCase {
  const char* name;
  int lines;  // numbered lines of the document
  int rows;
  const char* typedKeys;  // both page fields and the key at the ready message
  std::string expected;
};

class Ranges : public Printing, public ::testing::WithParamInterface<RangeCase> {};

// In either encoding: the same text gives the same lines.
TEST_P(Ranges, PrintExactlyTheirLines) {
  const RangeCase& c = GetParam();
  for (const char* encoding : {"cp437", "utf-8"}) {
    std::string doc = buildDocument("RANGE" + std::to_string(c.lines) + encoding, numberedLines(c.lines),
                                    {"--print", "--encoding", encoding});
    std::string out = target(std::string(c.name) + encoding);
    setenv("LPT1", out.c_str(), 1);
    print(doc, c.rows, KEY_CTRL_P, typedKeys(c.typedKeys));
    bool exists = false;
    std::string got = readFile(out, &exists);
    EXPECT_TRUE(exists) << encoding;
    EXPECT_EQ(got, c.expected) << encoding;
  }
}

// 100 lines and the empty line after the last line end: 101 lines, 4 pages of 23 rows.
INSTANTIATE_TEST_SUITE_P(
    Table, Ranges,
    ::testing::Values(RangeCase{"FirstPageIsLines1To22WithoutItsLineEnd", 100, 25, "1\n1\ny",
                                storedLines(1, 22, false)},
                      RangeCase{"SecondPageStartsWithLine23", 100, 25, "2\n2\ny", storedLines(23, 45, false)},
                      RangeCase{"ToTheLastPageRunsToTheEnd", 100, 25, "3\n4\ny", storedLines(46, 100, true)},
                      RangeCase{"LastPageAlone", 100, 25, "4\n4\ny", storedLines(69, 100, true)},
                      RangeCase{"AllPagesAreTheWholeText", 100, 25, "1\n4\ny", storedLines(1, 100, true)},
                      RangeCase{"OnePageDocument", 10, 25, "1\n1\ny", storedLines(1, 10, true)},
                      // Letters are not taken by the page fields.
                      RangeCase{"LettersIgnored", 100, 25, "x2\nq2\ny", storedLines(23, 45, false)},
                      RangeCase{"FiftyRowsPageTwo", 300, 50, "2\n2\ny", storedLines(48, 95, false)},
                      RangeCase{"FortyThreeRowsPageTwo", 300, 43, "2\n2\ny", storedLines(41, 81, false)},
                      RangeCase{"FiftyRowsLastPage", 300, 50, "6\n6\ny", storedLines(240, 300, true)}),
    CaseName());

struct RefusedCase {
  const char* name;
  uint16_t key;
  std::vector<uint16_t> keys;
};

class Refused : public Printing, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, PrintNothing) {
  const RefusedCase& c = GetParam();
  std::string out = target(c.name);
  setenv("LPT1", out.c_str(), 1);
  print(numberedDocument(), 25, c.key, c.keys);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "a job was started";
}

std::vector<uint16_t> with(std::vector<uint16_t> keys, uint16_t last) {
  keys.push_back(last);
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(RefusedCase{"FirstPageZero", KEY_CTRL_P, typedKeys("0\n1\ny")},
                      RefusedCase{"FirstAfterLast", KEY_CTRL_P, typedKeys("3\n2\ny")},
                      RefusedCase{"LastBeyondPageCount", KEY_CTRL_P, typedKeys("1\n5\ny")},
                      RefusedCase{"EmptyFirstField", KEY_CTRL_P, typedKeys("\n1\ny")},
                      RefusedCase{"EmptySecondField", KEY_CTRL_P, typedKeys("1\n\ny")},
                      RefusedCase{"EscInFirstField", KEY_CTRL_P, with(typedKeys("1"), KEY_ESC)},
                      RefusedCase{"EscInSecondField", KEY_CTRL_P, with(typedKeys("1\n2"), KEY_ESC)},
                      RefusedCase{"EscAtReadyAfterRange", KEY_CTRL_P, with(typedKeys("1\n1\n"), KEY_ESC)},
                      RefusedCase{"EscAtReadyWholeText", KEY_ALT_P, {KEY_ESC}}),
    CaseName());

TEST_F(Printing, WholeTextLeavesMarkupOutAndKeepsTabsAndLineEnds) {
  std::string doc = buildDocument("MARKUP",
                                  "{#E1}{!}Title{#} \xE2\x95\x94\xE2\x98\xBA\n"
                                  "\tTabbed {#A@}green{#}{#}{!} end\n"
                                  "last",
                                  {"--print"});
  std::string out = target("markup");
  setenv("LPT1", out.c_str(), 1);
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  // Code page 437 bytes as a parallel printer takes them: 0xC9 is the frame corner, 0x01 the face.
  EXPECT_EQ(readFile(out), "Title \xC9\x01\r\n\tTabbed green end\r\nlast");
}

TEST_F(Printing, WithoutThePrintFlagTheKeysDoNothing) {
  std::string doc = buildDocument("NOPRINT", numberedLines(30));
  std::string out = target("noflag");
  setenv("LPT1", out.c_str(), 1);
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  print(doc, 25, KEY_CTRL_P, typedKeys("1\n1\ny"));
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST_F(Printing, EmptyFirstLineOfTheRangeSendsItsOwnLineEnd) {
  std::string source = numberedLines(22) + "\n" + "after\n" + numberedLines(60);
  std::string doc = buildDocument("EMPTYFIRST", source, {"--print"});
  std::string out = target("emptyfirst");
  setenv("LPT1", out.c_str(), 1);
  print(doc, 25, KEY_CTRL_P, typedKeys("2\n2\ny"));
  // Line 23 is the empty one, line 24 "after", lines 25 to 45 "L1" to "L21".
  EXPECT_EQ(readFile(out), "\r\nafter\r\n" + storedLines(1, 21, false));
}

// Raw text of `size` bytes: lines of dots, with `insert` placed at `at`.
std::string rawText(size_t size, size_t at, const std::string& insert) {
  std::string s;
  while (s.size() < size) s += (s.size() % 50 == 48) ? '\r' : (s.size() % 50 == 49 ? '\n' : '.');
  s.replace(at, insert.size(), insert);
  return s;
}

std::string withoutRange(std::string s, size_t at, size_t n) { return s.erase(at, n); }

struct StepCase {
  const char* name;
  size_t size, at;
  std::string insert;
  size_t markupAt, markupBytes;  // what the printout lacks
};

class StepEnds : public Printing, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepEnds, SkipMarkupWholeAndPrintEachByteOnce) {
  const StepCase& c = GetParam();
  std::string text = rawText(c.size, c.at, c.insert);
  std::string doc = buildDocument(c.name, text, {"--print", "--raw"});
  ASSERT_FALSE(doc.empty());
  std::string out = target(c.name);
  setenv("LPT1", out.c_str(), 1);
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  EXPECT_EQ(readFile(out), withoutRange(text, c.markupAt, c.markupBytes));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepEnds,
    ::testing::Values(StepCase{"ColourTwoBeforeStepEnd", 9000, 3998,
                               "#\xFF"
                               "E1Z",
                               3998, 4},
                      StepCase{"ColourAtLastByteOfStep", 9000, 3999,
                               "#\xFF"
                               "E1Z",
                               3999, 4},
                      StepCase{"ResetAcrossSecondStep", 9000, 7999, "\xFF#Z", 7999, 2},
                      StepCase{"HiddenMarkAcrossStep", 9000, 3999, "!\xFFZ", 3999, 2},
                      StepCase{"TwoSequencesInARowAcrossStep", 9000, 3996,
                               "#\xFF"
                               "E1\xFF#"
                               "!\xFFZ",
                               3996, 8},
                      // The last step of a text of whole steps has no look-ahead: the code is cut off.
                      StepCase{"ColourCutByTheEndOfText", 8000, 7998, "#\xFF", 7998, 2},
                      StepCase{"LoneHashAtTheEndIsText", 8000, 7999, "#", 0, 0},
                      StepCase{"RemainderShorterThanLookAhead", 8004, 7999,
                               "#\xFF"
                               "E1Z",
                               7999, 4}),
    CaseName());

TEST_F(Printing, RangeWhoseLineEndBeforeFirstLineSpansAStep) {
  // 50 rows: page 2 starts at line 48. Lines 1-46 of 83 characters and line 47 of 89 put
  // the CR that ends line 47 at offset 3999 and its LF at 4000; line 48 starts with markup.
  std::string text;
  for (int i = 1; i <= 46; i++) text += std::string(83, char('a' + i % 26)) + "\r\n";
  text += std::string(89, 'z');
  ASSERT_EQ(text.size(), 3999u);
  text +=
      "\r\n#\xFF"
      "E1\xFF#FIRST\r\n";
  for (int i = 49; i <= 200; i++) text += "line " + std::to_string(i) + "\r\n";
  std::string doc = buildDocument("SPAN", text, {"--print", "--raw"});
  std::string out = target("span");
  setenv("LPT1", out.c_str(), 1);
  print(doc, 50, KEY_CTRL_P, typedKeys("2\n2\ny"));
  std::string expected = "FIRST\r\n";
  for (int i = 49; i <= 95; i++) expected += "line " + std::to_string(i) + (i < 95 ? "\r\n" : "");
  EXPECT_EQ(readFile(out), expected);
}

TEST_F(Printing, FileTargetIsAppendedPerJob) {
  std::string doc = buildDocument("SHORT", "one\ntwo", {"--print"});
  std::string out = target("append");
  setenv("LPT1", out.c_str(), 1);
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  print(doc, 25, KEY_CTRL_P, typedKeys("1\n1\ny"));
  EXPECT_EQ(readFile(out), "one\r\ntwoone\r\ntwo");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct PortCase {
  const char* name;
  const char* lpt1;  // nullptr: not set (the spooler's default, absent here)
  const char* lpt2;
  const char* lpt3;
  int port;  // the port expected to take the job, -1 for none
};

class Ports : public Printing, public ::testing::WithParamInterface<PortCase> {};

// "@" in a value stands for a file in the test's folder.
TEST_P(Ports, FirstReadyPortTakesTheJob) {
  const PortCase& c = GetParam();
  std::string out = target(c.name);
  const char* values[3] = {c.lpt1, c.lpt2, c.lpt3};
  const char* names[3] = {"LPT1", "LPT2", "LPT3"};
  for (int i = 0; i < 3; i++) {
    if (values[i] == nullptr) unsetenv(names[i]);
    else setenv(names[i], strcmp(values[i], "@") == 0 ? out.c_str() : values[i], 1);
  }
  EXPECT_EQ(findReadyPrinter(), c.port);
  print(numberedDocument(), 25, KEY_ALT_P, typedKeys("y"));
  bool exists = false;
  std::string got = readFile(out, &exists);
  EXPECT_EQ(exists, c.port >= 0);
  if (c.port >= 0) {
    EXPECT_EQ(got, storedLines(1, 100, true));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Ports,
                         ::testing::Values(PortCase{"Lpt1Missing", nullptr, "@", "", 1},
                                           PortCase{"Lpt1InAMissingFolder", "/nonexistent-folder/out.prn", "@", "", 1},
                                           PortCase{"Lpt1AFolder", "/tmp", "", "@", 2},
                                           PortCase{"Lpt1CommandNotFound", "|no-such-print-command-here", "@", "", 1},
                                           PortCase{"Lpt1BeforeLpt2", "@", "/nonexistent-folder/x", "", 0},
                                           PortCase{"NoneReady", nullptr, "", "/nonexistent-folder/x", -1}),
                         CaseName());

TEST_F(Printing, CommandTargetGetsUtf8WithLineEndsAsStored) {
  std::string doc = buildDocument(
      "UTF", "{#E1}Frame{#} \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA\n\tcaf\xC3\xA9", {"--print"});
  std::string out = target("utf8");
  setenv("LPT1", ("|cat > " + shellQuote(out)).c_str(), 1);
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  EXPECT_EQ(readFile(out), "Frame \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA\r\n\tcaf\xC3\xA9");
}

// A UTF-8 document prints its UTF-8 to a file and to a command alike, markup left out.
TEST_F(Printing, Utf8DocumentPrintsItsCharactersAsTheyAre) {
  std::string doc =
      buildDocument("UTF8DOC", "{#E1}Заголовок{#} 日本語\n\tcafé ❯\n", {"--print", "--encoding", "utf-8"});
  for (bool command : {false, true}) {
    std::string out = target(command ? "utf8doc_cmd" : "utf8doc_file");
    setenv("LPT1", (command ? "|cat > " + shellQuote(out) : out).c_str(), 1);
    print(doc, 25, KEY_ALT_P, typedKeys("y"));
    EXPECT_EQ(readFile(out), "Заголовок 日本語\r\n\tcafé ❯\r\n") << (command ? "command" : "file");
  }
}

TEST_F(Printing, LongNoticeBoxIsRestoredWhole) {
  std::string lang = testTempDir() + "/long.lang";
  std::ofstream(lang) << "printingNotice=Printing now, please wait\n";
  std::string doc = buildDocument("LONGNOTE", numberedLines(40), {"--print", "--language", lang});
  std::string out = target("longnote");
  setenv("LPT1", out.c_str(), 1);
  // print() compares the whole screen with the one before.
  print(doc, 25, KEY_ALT_P, typedKeys("y"));
  EXPECT_EQ(readFile(out), storedLines(1, 40, true));
}

}  // namespace
