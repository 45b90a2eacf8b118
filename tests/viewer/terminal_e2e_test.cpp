// The sealed viewer in a real terminal (tmux): what the user sees, and the terminal
// left exactly as it was, after Esc and after a signal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/pkg_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"
#include "tests/support/version_text.h"
#include "tests/support/viewer_fixture.h"

namespace {

using vrn_test::PrintTo;

// A session whose shell runs in the test's folder, with the viewer's own steps.
class Tmux : public TmuxSession {
 public:
  Tmux(int cols, int rows)
      : TmuxSession(cols, rows, "cd " + shellQuote(testTempDir()) + " && env PS1='$ ' LANG=C.UTF-8 LC_ALL=C.UTF-8 sh",
                    "vrn-viewer-test"),
        dir_(testTempDir()) {}
  // The viewer, started from the shell with the terminal's settings saved on both sides;
  // false when the shell's first prompt never came.
  bool startViewer(const std::string& exe) {
    // Typed before the shell's first prompt, the line would be echoed ahead of it.
    if (!waitForRow(1, "$ ")) return false;
    type("rm -f a.t; stty -g >b.t; " + exe + "; echo status=$?; stty -g >a.t");
    keys("Enter");
    return true;
  }
  bool settingsRestored() {
    std::string out;
    return runShell("cd " + shellQuote(dir_) + " && cmp b.t a.t", &out) == 0;
  }
  // Until the settings saved after the viewer match those from before (100 tries, 50 ms apart).
  bool settingsRestoredSoon() {
    for (int i = 0; i < 100 && !settingsRestored(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return settingsRestored();
  }
  // waitFor, with the screen in the message when the text never comes.
  ::testing::AssertionResult shows(const std::string& text) {
    if (waitFor(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << screen();
  }
  // The session up, the viewer started, and its first screen holding text.
  ::testing::AssertionResult opens(const std::string& exe, const std::string& text) {
    if (!ok()) return ::testing::AssertionFailure() << "no tmux session";
    if (!startViewer(exe)) return ::testing::AssertionFailure() << "no shell prompt\n" << screen();
    return shows(text);
  }
  // Every key sent so far has been handled: F1 behind them opens the help screen, and
  // Esc puts back what they left.
  ::testing::AssertionResult settled() {
    keys("F1");
    if (!waitFor("DOWN       -")) return ::testing::AssertionFailure() << "no help screen\n" << screen();
    keys("Escape");
    auto helpGone = [&] { return screen().find("DOWN       -") == std::string::npos; };
    if (!pollUntil(helpGone, std::chrono::seconds(10), std::chrono::milliseconds(50)))
      return ::testing::AssertionFailure() << "the help screen stayed\n" << screen();
    return ::testing::AssertionSuccess();
  }
  // Until the index menu's bar (black on light grey) stands on row.
  bool waitForBar(int row) {
    auto there = [&] { return line(row, true).find("\x1b[30m\x1b[47m") != std::string::npos; };
    return pollUntil(there, std::chrono::seconds(10), std::chrono::milliseconds(50));
  }
  // The viewer has read every byte typed so far: its terminal holds none for it.
  ::testing::AssertionResult inputTaken() {
    int fd = open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot open the pane's terminal";
    auto empty = [&] {
      int waiting = -1;
      return ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
    };
    bool taken = pollUntil(empty, std::chrono::seconds(10), std::chrono::milliseconds(20));
    close(fd);
    if (taken) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "typed bytes still wait";
  }
  // Esc, and the shell says the viewer ended with status 0.
  ::testing::AssertionResult leave() {
    keys("Escape");
    return shows("status=0");
  }
  // The terminal as the viewer found it: the main screen, the cursor shown, the settings as before.
  void expectRestored() {
    EXPECT_EQ(format("#{alternate_on}"), "0");
    EXPECT_EQ(format("#{cursor_flag}"), "1");
    EXPECT_EQ(format("#{mouse_any_flag}"), "0") << "mouse reports left on";
    EXPECT_TRUE(settingsRestoredSoon());
  }
  // The shell's child: the viewer it started.
  pid_t viewerPid() {
    pid_t shell = pid_t(atoi(format("#{pane_pid}").c_str()));
    DIR* d = opendir("/proc");
    if (!d) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(d)) {
      pid_t pid = pid_t(atoi(e->d_name));
      if (pid <= 0) continue;
      // Plain reads: a process may end between the listing and the read, and the
      // stream classes would then throw from the middle of a read.
      std::string text;
      int fd = open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        char buf[1024];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) text.assign(buf, size_t(n));
        close(fd);
      }
      size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      int parent = 0;
      char state = 0;
      if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == shell) found = pid;
    }
    closedir(d);
    return found;
  }

 private:
  std::string dir_;
};

std::string sampleSource(void) {
  std::string s = "{#E1}Welcome{#} \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA end\n";
  for (int i = 1; i <= 120; i++) s.append("Line ").append(std::to_string(i)).append(" of the sample\n");
  return s;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    VRN_REQUIRE(haveTmux(), "tmux is not installed");
    static std::string built =
        buildDocument("SAMPLE", sampleSource(), {"--title", "Sample", "--text-colors", "7,1", "--bar-colors", "14,3"});
    doc = built;
    ASSERT_FALSE(doc.empty());
  }
  std::string doc;
};

TEST_F(Terminal, FirstPageMovementColourAndEscLeaveTheTerminalAsItWas) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  EXPECT_NE(t.line(1).find("Sample"), std::string::npos);
  EXPECT_EQ(t.line(2), "Welcome \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA end");
  EXPECT_EQ(t.line(24), "Line 22 of the sample");
  EXPECT_EQ(t.line(25).rfind("ESC - ", 0), 0u) << t.line(25);

  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of")) << t.screen();
  t.keys("NPage");
  ASSERT_TRUE(t.waitForRow(2, "Line 23 of")) << t.screen();
  EXPECT_NE(t.line(25).find("Page 2 of 5"), std::string::npos) << t.line(25);

  // f: text colour 7 becomes 8, dark grey (bright black) on the terminal.
  EXPECT_NE(t.line(2, true).find("\x1b[37m"), std::string::npos) << t.line(2, true);
  t.keys("f");
  for (int i = 0; i < 100 && t.line(2, true).find("\x1b[90m") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(t.line(2, true).find("\x1b[90m"), std::string::npos) << t.line(2, true);

  ASSERT_TRUE(t.leave());
  // The banner stands right below the command line, then the shell carries on.
  EXPECT_EQ(t.line(1).rfind("$ rm -f a.t", 0), 0u) << t.screen();
  EXPECT_EQ(t.line(2), vrn_test::viewerBanner());
  EXPECT_EQ(t.line(3), "status=0");
  t.expectRestored();
}

struct SignalCase {
  const char* name;
  int signal;          // sent with kill(2), or 0 for Ctrl+C typed
  const char* status;  // what the shell prints after it; "" when the shell drops the rest of the line
};

class Signals : public Terminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, RestoreTheTerminal) {
  const SignalCase& c = GetParam();
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  if (c.signal) {
    pid_t pid = t.viewerPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
  } else {
    t.keys("C-c");
  }
  if (*c.status) {
    ASSERT_TRUE(t.waitFor(c.status)) << t.screen();
  } else {
    // Ctrl+C interrupts the shell's command list as well; its prompt comes back.
    for (int i = 0; i < 200 && t.format("#{alternate_on}") != "0"; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.type("echo back");
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor("\nback")) << t.screen();
    t.type("stty -g >a.t");
    t.keys("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  t.expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Table, Signals,
                         ::testing::Values(SignalCase{"Term", SIGTERM, "status=143"},
                                           SignalCase{"Hup", SIGHUP, "status=129"}, SignalCase{"CtrlC", 0, ""}),
                         CaseName());

TEST_F(Terminal, SuspendAndResumeBringTheSamePageBack) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.ok());
  // An interactive shell with job control, as a user has.
  t.type("exec bash --norc -i");
  t.keys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.type("PS1='$ '");
  t.keys("Enter");
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("NPage");
  ASSERT_TRUE(t.waitFor("Page 2 of 5")) << t.screen();
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");
  t.keys("C-z");
  ASSERT_TRUE(t.waitFor("Stopped")) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_any_flag}"), "0") << "the shell gets no mouse reports";
  t.type("fg");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("Page 2 of 5")) << t.screen();
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(t.line(2), "Line 22 of the sample");
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 23 of")) << t.screen();
  t.keys("Escape");
  // The shell resumed the viewer alone, not the rest of its command line.
  ASSERT_TRUE(t.waitFor(vrn_test::viewerBannerStart())) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  t.type("stty -g >a.t");
  t.keys("Enter");
  EXPECT_TRUE(t.settingsRestoredSoon());
}

TEST_F(Terminal, ResizeRedrawsThePage) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of")) << t.screen();
  t.run("resize-window -x 100 -y 40");
  ASSERT_TRUE(t.waitForRow(40, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 1 of the sample");
  EXPECT_EQ(t.line(39), "Line 38 of the sample");
  EXPECT_NE(t.line(40).find("Page 1 of 3"), std::string::npos) << t.screen();
  // tmux keeps the old bottom rows at first, the status bar among them: the page is
  // laid out anew once its first and last text rows are the 25-row page's.
  t.run("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of the sample")) << t.screen();
  ASSERT_TRUE(t.waitForRow(24, "Line 23 of the sample")) << t.screen();
  EXPECT_EQ(t.line(25).rfind("ESC - ", 0), 0u) << t.screen();
  ASSERT_TRUE(t.leave());
}

// A terminal made shorter than the page gets the page laid out for its rows, status
// bar and counter included, from the same top line.
TEST_F(Terminal, ShrinkingTheTerminalLaysThePageOutAgain) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of")) << t.screen();
  t.run("resize-window -x 80 -y 21");
  ASSERT_TRUE(t.waitForRow(21, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 1 of the sample");
  EXPECT_EQ(t.line(20), "Line 19 of the sample");
  t.keys("NPage");
  ASSERT_TRUE(t.waitForRow(2, "Line 19 of")) << t.screen();
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, TwentyFourRowsGiveTwentyTwoTextRows) {
  Tmux t(80, 24);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of"));
  EXPECT_EQ(t.line(23), "Line 21 of the sample");
  EXPECT_EQ(t.line(24).rfind("ESC - ", 0), 0u);
  t.keys("End");
  ASSERT_TRUE(t.waitForRow(22, "Line 120")) << t.screen();
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, TwentyRowsIsEnough) {
  Tmux t(80, 20);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of"));
  EXPECT_EQ(t.line(19), "Line 17 of the sample");
  EXPECT_EQ(t.line(20).rfind("ESC - ", 0), 0u);
  t.keys("NPage");
  ASSERT_TRUE(t.waitForRow(2, "Line 17 of")) << t.screen();  // the last row comes to the top
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, FiftyRowsAndTheModeSwitch) {
  Tmux t(80, 50);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 2"));
  EXPECT_EQ(t.line(49), "Line 47 of the sample");
  EXPECT_EQ(t.line(50).rfind("ESC - ", 0), 0u);
  t.keys("m");  // the first switch keeps 50 rows
  ASSERT_TRUE(t.settled());
  EXPECT_EQ(t.line(49), "Line 47 of the sample");
  t.keys("m");  // the second one gives 25
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(24), "Line 22 of the sample");
  EXPECT_EQ(t.line(30), "");
  EXPECT_EQ(t.line(50), "");
  ASSERT_TRUE(t.leave());
}

// The bar colours of SAMPLE (14 on 3) as the terminal shows the highlight.
const char kHighlight[] = "\x1b[93m\x1b[46m";

TEST_F(Terminal, JumpAsksOnTheStatusRowAndGoesToThePage) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("j");
  ASSERT_TRUE(t.waitForRow(25, "Go to page:")) << t.screen();
  EXPECT_EQ(t.format("#{cursor_flag}"), "1");
  t.type("3x");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("Page 3 of 5")) << t.screen();
  // Line 46 of the text: the welcome line comes first.
  EXPECT_EQ(t.line(2), "Line 45 of the sample");
  EXPECT_EQ(t.line(25).rfind("ESC - ", 0), 0u) << t.line(25);
  EXPECT_EQ(t.format("#{cursor_flag}"), "0");
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, SearchFindsTheTextInAnyCaseAndHighlightsIt) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type("LINE 50 OF");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 50 of")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 49 of the sample");
  EXPECT_EQ(t.line(3, true).find(std::string(kHighlight) + "Line 50 of\x1b["), 0u) << t.line(3, true);
  EXPECT_EQ(t.line(25).rfind("ESC - ", 0), 0u) << t.line(25);
  ASSERT_TRUE(t.leave());
}

// A colour SGR in a capture line: a foreground or background of the 8 or 16 colours
// (39 and 49, the terminal's own, are none).
bool hasColourSgr(const std::string& line) {
  for (size_t at = line.find("\x1b["); at != std::string::npos; at = line.find("\x1b[", at + 1)) {
    size_t m = line.find('m', at);
    if (m == std::string::npos) break;
    std::stringstream params(line.substr(at + 2, m - at - 2));
    for (std::string p; std::getline(params, p, ';');) {
      int v = atoi(p.c_str());
      if ((v >= 30 && v <= 47 && v != 39) || (v >= 90 && v <= 107)) return true;
    }
  }
  return false;
}

// NO_COLOR: no colour anywhere; the text plain, the bars and a search hit in reverse
// video.
TEST_F(Terminal, NoColorDrawsNoColour) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("NO_COLOR=1 ./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type("line 5 ");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 5 of")) << t.screen();
  for (int row = 1; row <= 25; row++) EXPECT_FALSE(hasColourSgr(t.line(row, true))) << row << ": " << t.line(row, true);
  EXPECT_NE(t.line(1, true).find("\x1b[7m"), std::string::npos) << t.line(1, true);
  EXPECT_EQ(t.line(3, true).find("\x1b[7mLine 5 "), 0u) << t.line(3, true);
  EXPECT_EQ(t.line(4, true).find("\x1b["), std::string::npos) << t.line(4, true);
  ASSERT_TRUE(t.leave());
}

// A letter outside ASCII typed in the search field is searched for as its code page
// 437 byte; N then goes back to the hit before.
TEST_F(Terminal, SearchForALetterOutsideAsciiAndBackWithN) {
  static std::string doc = buildDocument("UMLAUT",
                                         "Fran\xC3\xA7"
                                         "ais\nLine 2\nf\xC3\xBC"
                                         "r one\n" +
                                             std::string("Line 4\n") +
                                             "und f\xC3\xBC"
                                             "r zwei\n" +
                                             numberedLines(40));
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./UMLAUT.EXE", "Page 1 of"));
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type("f\xC3\xBCr");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(2, "Line 2")) << t.screen();
  EXPECT_NE(t.line(3, true).find("mf\xC3\xBCr\x1b["), std::string::npos) << t.line(3, true);
  t.keys("c");
  ASSERT_TRUE(t.waitForRow(2, "Line 4")) << t.screen();
  t.keys("N");
  ASSERT_TRUE(t.waitForRow(2, "Line 2")) << t.screen();
  EXPECT_NE(t.line(3, true).find("mf\xC3\xBCr\x1b["), std::string::npos) << t.line(3, true);
  ASSERT_TRUE(t.leave());
}

// End in a 50-row window over lines of 100 bytes reaches the last line.
TEST_F(Terminal, EndInATallWindowShowsTheLastLine) {
  std::string text;
  for (int i = 1; i <= 200; i++) text += "Row " + std::to_string(i) + " " + std::string(100, 'x') + "\r\n";
  text += "The very last line";
  static std::string doc = buildDocument("TALL", text, {"--raw"});
  Tmux t(80, 50);
  ASSERT_TRUE(t.opens("./TALL.EXE", "Page 1 of"));
  t.keys("End");
  ASSERT_TRUE(t.waitFor("The very last line")) << t.screen();
  t.keys("Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(t.screen().find("The very last line"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, ContinueFindsTheNextOccurrenceAndSaysWhenThereIsNone) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type("of the sample");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 1 of")) << t.screen();
  t.keys("c");
  ASSERT_TRUE(t.waitForRow(3, "Line 2 of")) << t.screen();
  EXPECT_NE(t.line(3, true).find(std::string(kHighlight) + "of the sample"), std::string::npos) << t.line(3, true);
  // The field offers the last text; a word that occurs once leaves nothing for C.
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for: of the sample")) << t.screen();
  for (int i = 0; i < 13; i++) t.keys("BSpace");
  t.type("line 50 of");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 50 of")) << t.screen();
  t.keys("c");
  ASSERT_TRUE(t.waitForRow(25, "Text not found. Press a key.")) << t.screen();
  t.keys("x");
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 49 of the sample");
  ASSERT_TRUE(t.leave());
}

TEST_F(Terminal, ShippedManualOpensAtItsFirstPageAndCloses) {
  std::string manual = std::string(VRN_DIST_DIR) + "/VRN_DOC.EXE";
  if (access(manual.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << manual;
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens(shellQuote(manual), "Page 1 of"));
  t.keys("End");
  ASSERT_TRUE(t.settled());
  ASSERT_TRUE(t.leave());
  EXPECT_NE(t.screen().find(vrn_test::viewerBanner()), std::string::npos) << t.screen();
  EXPECT_TRUE(t.settingsRestoredSoon());
}

// Started in a window below 80 x 20, the viewer asks for a larger one as it does while
// it runs, takes no key but Esc, and shows the first page once the window is large
// enough, laid out for its rows.
TEST_F(Terminal, TooSmallAtStartAsksForMoreThenShowsTheFirstPage) {
  Tmux t(60, 20);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Please make the window at least 80 x 20")) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  t.keys("End");
  ASSERT_TRUE(t.inputTaken());
  t.run("resize-window -x 80 -y 22");
  ASSERT_TRUE(t.waitForRow(22, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2).substr(0, 8), "Welcome ");
  EXPECT_NE(t.line(22).find("Page 1 of"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.leave());
  t.expectRestored();

  // Too short, and left with Esc before it ever grew.
  Tmux u(80, 12);
  ASSERT_TRUE(u.opens("./SAMPLE.EXE", "Please make the window")) << u.screen();
  ASSERT_TRUE(u.leave());
  u.expectRestored();
}

TEST_F(Terminal, PasswordIsTypedMaskedThenThePageShows) {
  std::string pw = testTempDir() + "/e2e.pw";
  {
    std::ofstream f(pw);
    f << "letmein\n";
  }
  std::string locked = buildDocument("LOCKED", "Locked text\n", {"--password-file", pw});
  ASSERT_FALSE(locked.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./LOCKED.EXE", "Password"));
  t.type("letmein");
  ASSERT_TRUE(t.waitFor("*******")) << t.screen();
  std::string prompt = t.screen();
  EXPECT_NE(prompt.find("*******"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("letmein"), std::string::npos) << prompt;
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("Locked text")) << t.screen();
  ASSERT_TRUE(t.leave());
  EXPECT_TRUE(t.settingsRestoredSoon());
}

// NO_COLOR also holds before the page and after it: the password prompt and field, and
// the banner and note the viewer leaves on the main screen.
TEST_F(Terminal, NoColorHoldsForThePasswordAndTheExitLines) {
  std::string pw = testTempDir() + "/e2e3.pw";
  {
    std::ofstream f(pw);
    f << "letmein\n";
  }
  std::string locked = buildDocument("LOCKED3", "Locked text\n", {"--password-file", pw, "--exit-note", "Bye now"});
  ASSERT_FALSE(locked.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("NO_COLOR=1 ./LOCKED3.EXE", "Password"));
  t.type("let");
  ASSERT_TRUE(t.shows("***"));
  for (int row = 1; row <= 25; row++) EXPECT_FALSE(hasColourSgr(t.line(row, true))) << row << ": " << t.line(row, true);
  t.type("mein");
  t.keys("Enter");
  ASSERT_TRUE(t.shows("Locked text"));
  ASSERT_TRUE(t.leave());
  ASSERT_TRUE(t.shows("Bye now"));
  for (int row = 1; row <= 25; row++) EXPECT_FALSE(hasColourSgr(t.line(row, true))) << row << ": " << t.line(row, true);
}

TEST_F(Terminal, WrongPasswordEndsWithItsMessage) {
  std::string pw = testTempDir() + "/e2e2.pw";
  {
    std::ofstream f(pw);
    f << "letmein\n";
  }
  std::string locked = buildDocument("LOCKED2", "Locked text\n", {"--password-file", pw});
  ASSERT_FALSE(locked.empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./LOCKED2.EXE", "Password"));
  t.type("guess");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("status=1")) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_TRUE(t.settingsRestoredSoon());
}

}  // namespace

namespace {

std::string shippedManual(void) { return std::string(VRN_DIST_DIR) + "/VRN_DOC.EXE"; }

// The index of the shipped manual: the box over the page, the bar moved by the keys,
// Enter on a chapter, and the page counter that follows it.
TEST_F(Terminal, IndexMenuOfTheManualGoesToAChapter) {
  if (access(shippedManual().c_str(), X_OK) != 0) GTEST_SKIP() << "no manual";
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens(shellQuote(shippedManual()), "Page 1 of"));
  t.keys("I");
  ASSERT_TRUE(t.waitFor("\xE2\x95\x94\xE2\x95\x90")) << t.screen();  // the frame's corner
  EXPECT_NE(t.line(7).find(" The Varkelon manual "), std::string::npos) << t.screen();
  // The bar is black on light grey.
  EXPECT_NE(t.line(7, true).find("\x1b[30m\x1b[47m"), std::string::npos) << t.line(7, true);
  t.keys("Down Down Down");
  ASSERT_TRUE(t.waitForBar(10)) << t.line(10, true);
  t.keys("Enter");  // chapter 2
  ASSERT_TRUE(t.waitForRow(2, "2  THE PACKAGE FOLDER")) << t.screen();
  EXPECT_EQ(t.screen().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90"), std::string::npos) << t.screen();
  t.keys("I");
  ASSERT_TRUE(t.waitFor("\xE2\x95\x94\xE2\x95\x90")) << t.screen();
  EXPECT_NE(t.line(10, true).find("\x1b[30m\x1b[47m"), std::string::npos) << t.line(10, true);  // kept
  t.keys("End Enter");
  // The last chapter is longer than a page, so its heading comes to the top.
  ASSERT_TRUE(t.waitForRow(2, "11  CHANGES")) << t.screen();
  ASSERT_TRUE(t.leave());
  EXPECT_TRUE(t.settingsRestoredSoon());
}

TEST_F(Terminal, HelpScreenShowsTheKeysAndAnyKeyPutsThePageBack) {
  if (access(shippedManual().c_str(), X_OK) != 0) GTEST_SKIP() << "no manual";
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens(shellQuote(shippedManual()), "Page 1 of"));
  t.keys("NPage");
  ASSERT_TRUE(t.waitFor("Page 2 of")) << t.screen();
  std::string page = t.screen();
  t.keys("F1");
  ASSERT_TRUE(t.waitFor("DOWN       -")) << t.screen();
  EXPECT_NE(t.line(8).find("DOWN       -"), std::string::npos) << t.screen();
  EXPECT_NE(t.line(18).find("ESC        -"), std::string::npos) << t.screen();
  EXPECT_NE(t.line(8).find("F1         -"), std::string::npos) << t.screen();
  EXPECT_NE(t.line(17).find("ALT+P      -"), std::string::npos) << t.screen();  // the manual allows printing
  t.keys("Escape");                                                             // closes the help, not the viewer
  for (int i = 0; i < 100 && t.screen() != page; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(t.screen(), page);
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  ASSERT_TRUE(t.leave());
  EXPECT_TRUE(t.settingsRestoredSoon());
}

// A window made smaller than 80 x 20 asks for a larger one and ignores the keys; back
// at its size the page is as it was, and Esc in the small window leaves cleanly.
TEST_F(Terminal, TooSmallWindowAsksForMoreAndComesBack) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("NPage");
  ASSERT_TRUE(t.waitFor("Page 2 of 5")) << t.screen();
  std::string page = t.screen();
  t.run("resize-window -x 60 -y 15");
  ASSERT_TRUE(t.waitFor("Please make the window at least 80 x 20")) << t.screen();
  EXPECT_NE(t.line(8).find("Please make the window"), std::string::npos) << t.screen();
  t.keys("End Home Down");
  ASSERT_TRUE(t.inputTaken());
  t.run("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.waitFor("Page 2 of 5")) << t.screen();
  EXPECT_EQ(t.screen(), page);
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 23 of")) << t.screen();

  // Shorter than the minimum, then back to 22 rows: the page is laid out for 22.
  t.run("resize-window -x 80 -y 12");
  ASSERT_TRUE(t.waitFor("Please make the window")) << t.screen();
  t.run("resize-window -x 80 -y 22");
  ASSERT_TRUE(t.waitForRow(22, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 23 of the sample");

  t.run("resize-window -x 50 -y 22");
  ASSERT_TRUE(t.waitFor("Please make the window")) << t.screen();
  ASSERT_TRUE(t.leave());
  EXPECT_NE(t.screen().find(vrn_test::viewerBannerStart()), std::string::npos) << t.screen();
  t.expectRestored();
}

// The window loses rows while J asks for a page, then while F1 shows the help: each
// ends at the resize, the bars stand on the new bottom row, and the next keys are the
// key loop's (Down moves at once).
TEST_F(Terminal, ResizeEndsTheJumpPromptAndTheHelp) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("j");
  ASSERT_TRUE(t.waitForRow(25, "Go to page:")) << t.screen();
  t.run("resize-window -x 80 -y 22");
  ASSERT_TRUE(t.waitForRow(22, "ESC - ")) << t.screen();
  t.type("2");
  t.keys("Enter");
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of")) << t.screen();
  EXPECT_EQ(t.line(22).rfind("ESC - ", 0), 0u) << t.screen();
  EXPECT_NE(t.line(22).find("Page 1 of "), std::string::npos) << t.screen();
  EXPECT_EQ(t.line(22).find("2"), std::string::npos) << t.screen();

  t.keys("F1");
  ASSERT_TRUE(t.waitFor("ESC        -")) << t.screen();
  t.run("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 2 of")) << t.screen();
  EXPECT_EQ(t.screen().find("ESC        -"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.leave());
}

// Every change of the window's rows lays the page out for them, as at start; m then
// switches between 25 rows and the tall mode.
TEST_F(Terminal, ThePageFollowsTheWindowsRows) {
  Tmux t(80, 30);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of"));
  EXPECT_EQ(t.line(30).rfind("ESC - ", 0), 0u) << t.screen();
  EXPECT_EQ(t.line(29), "Line 27 of the sample");
  t.run("resize-window -x 80 -y 28");
  ASSERT_TRUE(t.waitForRow(28, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(27), "Line 25 of the sample");
  EXPECT_NE(t.line(28).find("Page 1 of 4"), std::string::npos) << t.line(28);
  t.run("resize-window -x 80 -y 43");
  ASSERT_TRUE(t.waitForRow(43, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(42), "Line 40 of the sample");
  EXPECT_NE(t.line(43).find("Page 1 of 3"), std::string::npos) << t.line(43);
  t.keys("m");  // the tall mode has what the window has
  ASSERT_TRUE(t.settled());
  EXPECT_EQ(t.line(43).rfind("ESC - ", 0), 0u) << t.screen();
  t.keys("m");
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(43), "");
  // At the end, a shrink keeps the end of the text in view.
  t.keys("End");
  ASSERT_TRUE(t.waitForRow(23, "Line 120 of")) << t.screen();
  t.run("resize-window -x 80 -y 20");
  ASSERT_TRUE(t.waitForRow(20, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(18), "Line 120 of the sample");
  ASSERT_TRUE(t.leave());
}

// The wheel as SGR reports: three lines a notch, the same line counting as Up and
// Down; in the index menu it moves the bar, and a click opens an entry.
TEST_F(Terminal, TheWheelScrollsAndAClickOpensAnIndexEntry) {
  std::string source;
  for (int k = 1; k <= 6; k++) {
    source += "{index Chapter " + std::to_string(k) + "}Chapter " + std::to_string(k) + " begins\n";
    for (int i = 1; i <= 30; i++) source += "Chapter " + std::to_string(k) + " line " + std::to_string(i) + "\n";
  }
  ASSERT_FALSE(buildDocument("CHAPTERS", source, {"--title", "Chapters"}).empty());
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./CHAPTERS.EXE", "Page 1 of"));
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(t.format("#{mouse_standard_flag}"), "1");
  t.type("\x1b[<65;40;10M");
  ASSERT_TRUE(t.waitForRow(2, "Chapter 1 line 3")) << t.screen();
  t.type("\x1b[<65;40;10M\x1b[<65;40;10M\x1b[<64;40;10M");
  ASSERT_TRUE(t.waitForRow(2, "Chapter 1 line 6")) << t.screen();
  // A click on the page, a release and a right button move nothing; Down still one line.
  t.type("\x1b[<0;40;10M\x1b[<0;40;10m\x1b[<2;40;10M");
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Chapter 1 line 7")) << t.screen();
  EXPECT_NE(t.line(25).find("Page 1 of"), std::string::npos);

  t.keys("i");
  ASSERT_TRUE(t.waitFor("\xE2\x95\x94\xE2\x95\x90")) << t.screen();
  t.type("\x1b[<65;40;10M");  // the bar three entries down
  ASSERT_TRUE(t.waitForBar(10)) << t.line(10, true);
  t.type("\x1b[<0;30;8M");  // a click on the second entry
  ASSERT_TRUE(t.waitForRow(2, "Chapter 2 begins")) << t.screen();
  EXPECT_NE(t.line(25).find("Page 2 of"), std::string::npos) << t.line(25);
  ASSERT_TRUE(t.leave());
  t.expectRestored();
}

TEST_F(Terminal, MouseOffAsksForNoReports) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("env VRN_MOUSE=off ./SAMPLE.EXE", "Page 1 of 5"));
  EXPECT_EQ(t.format("#{mouse_any_flag}"), "0");
  ASSERT_TRUE(t.leave());
  t.expectRestored();
}

// q, Q, Space, /, n, g, G, ? and h beside the document's own keys.
TEST_F(Terminal, FamiliarKeysFromOtherReaders) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("Space");
  ASSERT_TRUE(t.waitFor("Page 2 of 5")) << t.screen();
  t.keys("G");
  ASSERT_TRUE(t.waitForRow(23, "Line 120 of")) << t.screen();
  t.keys("g");
  ASSERT_TRUE(t.waitFor("Page 1 of 5")) << t.screen();
  EXPECT_EQ(t.line(3), "Line 1 of the sample");
  t.keys("/");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type("line 7 of");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 7 of")) << t.screen();
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for: line 7 of")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  t.keys("n");  // continued as C: past line 7
  ASSERT_TRUE(t.waitForRow(25, "Text not found")) << t.screen();
  t.keys("x");
  for (const char* help : {"?", "h"}) {
    t.type(help);
    ASSERT_TRUE(t.waitFor("DOWN       -")) << help << "\n" << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
    for (int i = 0; i < 100 && t.screen().find("DOWN       -") != std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  t.keys("b");  // the document's own letters keep their meaning
  t.keys("q");
  ASSERT_TRUE(t.shows("status=0"));
  t.expectRestored();
  Tmux u(80, 25);
  ASSERT_TRUE(u.opens("./SAMPLE.EXE", "Page 1 of 5"));
  u.keys("Q");
  ASSERT_TRUE(u.shows("status=0"));
}

// The offered search text is selected: typing replaces it, an arrow keeps it.
TEST_F(Terminal, TheOfferedSearchTextIsReplacedByTyping) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("s");
  t.type("Line 5 of");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 5 of")) << t.screen();
  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for: line 5 of")) << t.screen();
  // Selected: the bar's colours (14 on 3) reversed.
  EXPECT_NE(t.line(25, true).find("\x1b[103mline 5 of"), std::string::npos) << t.line(25, true);
  EXPECT_NE(t.line(25, true).find("\x1b[36m"), std::string::npos) << t.line(25, true);
  t.type("line 9 of");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 9 of")) << t.screen();
  t.keys("Home s");
  ASSERT_TRUE(t.waitForRow(25, "Search for: line 9 of")) << t.screen();
  t.keys("Left Left Left");
  t.type("0");
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, "Line 90 of")) << t.screen();
  ASSERT_TRUE(t.leave());
}

// J to a page the document lacks, and Ctrl+P with an impossible range: the bell, and
// the page stays.
TEST_F(Terminal, ImpossiblePagesRingTheBell) {
  std::string print = buildDocument("PRINTS", sampleSource(), {"--print"});
  ASSERT_FALSE(print.empty());
  Tmux t(80, 25);
  std::string log = testTempDir() + "/bell.log";
  unlink(log.c_str());
  ASSERT_TRUE(t.opens("env LPT1=" + shellQuote(testTempDir() + "/bell.prn") + " ./PRINTS.EXE", "Page 1 of 5"));
  t.run("pipe-pane -o " + shellQuote("cat >>" + shellQuote(log)));
  auto bells = [&]() {
    std::ifstream f(log, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return std::count(s.begin(), s.end(), '\a');
  };
  t.keys("Down j");
  ASSERT_TRUE(t.waitForRow(25, "Go to page:")) << t.screen();
  t.type("99");
  t.keys("Enter");
  ASSERT_TRUE(pollUntil([&] { return bells() == 1; }, std::chrono::seconds(5), std::chrono::milliseconds(50)));
  t.keys("C-p");
  ASSERT_TRUE(t.waitForRow(25, "Print from page:")) << t.screen();
  t.type("3");
  t.keys("Enter");
  t.type("2");
  t.keys("Enter");
  ASSERT_TRUE(pollUntil([&] { return bells() == 2; }, std::chrono::seconds(5), std::chrono::milliseconds(50)));
  ASSERT_TRUE(t.waitForRow(25, "ESC - ")) << t.screen();
  EXPECT_EQ(t.line(2), "Line 1 of the sample");
  EXPECT_NE(access((testTempDir() + "/bell.prn").c_str(), F_OK), 0) << "nothing printed";
  ASSERT_TRUE(t.leave());
}

// What a terminal sends of its own accord (its title, a colour another program asked
// for, a device's answer) is no key, however it ends: the i of a title would open the
// index, the b of a colour change the background, the m of an answer the rows.
TEST_F(Terminal, ControlStringsFromTheTerminalChangeNothing) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("PageDown");
  ASSERT_TRUE(t.shows("Page 2 of 5"));
  ASSERT_TRUE(t.settled());  // the help's round trip draws the rows as it will after the strings
  std::string before = t.screen(true);
  for (std::string bytes : {std::string("\x1b]0;title\x07"), std::string("\x1b]11;rgb:0000/0000/0000\x07"),
                            std::string("\x1b]2;big title\x1b\\"), std::string("\x1bP1$r0m\x1b\\"),
                            std::string("\x1b_bigmj\x07"), "\x1b]2;" + std::string(300, 'i') + "\x07"}) {
    std::string hex;
    for (unsigned char c : bytes) {
      char one[4];
      snprintf(one, sizeof one, " %02x", c);
      hex += one;
    }
    t.run("send-keys -H" + hex);
  }
  ASSERT_TRUE(t.inputTaken());
  ASSERT_TRUE(t.settled());
  EXPECT_EQ(t.screen(true), before);
  ASSERT_TRUE(t.leave());
  t.expectRestored();
}

// Rows whose end is blank end with an erase, not with blanks: a selection (and
// capture-pane keeping trailing spaces) holds no padding, and the colours are the same.
TEST_F(Terminal, BlankRowEndsHoldNoPadding) {
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens("./SAMPLE.EXE", "Page 1 of 5"));
  t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "Line 1 of")) << t.screen();
  std::string kept;
  ASSERT_EQ(t.run("capture-pane -p -N", &kept), 0);
  std::istringstream rows(kept);
  std::vector<std::string> lines;
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  ASSERT_EQ(lines.size(), 25u) << kept;
  for (size_t n = 0; n < lines.size(); n++)
    EXPECT_TRUE(lines[n].empty() || lines[n].back() != ' ') << "row " << n + 1 << ": [" << lines[n] << "]";
  // The erased cells show the text background: blue, as the written ones did.
  EXPECT_NE(t.line(2, true).find("\x1b[44m"), std::string::npos) << t.line(2, true);
  ASSERT_TRUE(t.leave());
}

// Documents in their own script, built from Markdown with no option (so in UTF-8):
// the title and the first page in the script, a word typed in it found whatever its
// case, Down then Up back to the first screen, and a resize.
struct ScriptDocument {
  const char* name;
  const char* title;
  std::string markdown;
  const char* typed;  // the search text as the reader types it
  const char* found;  // the start of the line it finds
  const char* match;  // the matched text as the document has it
};

std::string scriptLines(const char* word, const char* special, int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += "- " + std::to_string(i) + " " + (i == 40 ? special : word) + "\n";
  return s;
}

class ScriptTerminal : public ::testing::TestWithParam<ScriptDocument> {};

TEST_P(ScriptTerminal, ReadsSearchesAndMovesInItsScript) {
  VRN_REQUIRE(haveTmux(), "tmux is not installed");
  const ScriptDocument& c = GetParam();
  std::string doc = buildDocument(c.name, c.markdown, {"--markdown"});
  ASSERT_FALSE(doc.empty());
  RunResult dump = runPkg({"dump", doc});
  ASSERT_NE(dump.out.find("encoding: utf-8"), std::string::npos) << dump.out;
  Tmux t(80, 25);
  ASSERT_TRUE(t.opens(std::string("./") + c.name + ".EXE", "Page 1 of"));
  EXPECT_NE(t.line(1).find(c.title), std::string::npos) << t.screen();
  EXPECT_EQ(t.line(2), c.title);
  std::string first = t.screen();

  for (int i = 0; i < 30; i++) t.keys("Down");
  ASSERT_TRUE(t.waitForRow(2, "  • 28 ")) << t.screen();  // the title, its rule and a blank line first
  for (int i = 0; i < 30; i++) t.keys("Up");
  ASSERT_TRUE(t.waitForRow(2, c.title)) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(t.screen(), first);

  t.keys("s");
  ASSERT_TRUE(t.waitForRow(25, "Search for:")) << t.screen();
  t.type(c.typed);
  t.keys("Enter");
  ASSERT_TRUE(t.waitForRow(3, c.found)) << t.screen();
  // The bar's background (cyan) on the match's cells, wide ones too.
  EXPECT_NE(t.line(3, true).find(std::string("\x1b[46m") + c.match + "\x1b["), std::string::npos) << t.line(3, true);

  // Laid out for 40 rows: the last page now, the found line still on it.
  t.run("resize-window -x 100 -y 40");
  ASSERT_TRUE(t.waitForRow(40, "ESC - ")) << t.screen();
  EXPECT_NE(t.screen().find(c.found), std::string::npos) << t.screen();
  EXPECT_NE(t.line(1).find(c.title), std::string::npos) << t.screen();
  ASSERT_TRUE(t.leave());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTerminal,
    ::testing::Values(ScriptDocument{"JAPANESE", "日本語の説明書",
                                     "# 日本語の説明書\n\n" +
                                         scriptLines("行の文章です。", "ここに検索語があります。", 60),
                                     "検索語", "  • 40 ここに", "検索語"},
                      ScriptDocument{"RUSSIAN", "Руководство",
                                     "# Руководство\n\n" + scriptLines("обычная строка", "особенное слово", 60),
                                     "ОСОБЕННОЕ", "  • 40 особенное", "особенное"}),
    CaseName());

}  // namespace
