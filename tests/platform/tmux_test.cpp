// End to end: the probe program in a real terminal emulator (tmux), driven with
// send-keys and read back with capture-pane, cell by cell and colour by colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"

namespace {

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

// One tmux server of its own per test, with an interactive shell in its only pane.
class Tmux : public ::testing::Test {
 protected:
  std::unique_ptr<TempDir> folder;
  std::unique_ptr<TmuxSession> session;
  std::string dir;

  std::string locale = "C.UTF-8";

  void start(int cols, int rows) {
    VRN_REQUIRE(haveTmux(), "tmux is not installed");
    folder = std::make_unique<TempDir>();
    ASSERT_FALSE(folder->path.empty());
    dir = folder->path;
    std::string shell = "env PS1='$ ' LANG=" + locale + " LC_ALL=" + locale + " bash --norc --noprofile -i";
    session = std::make_unique<TmuxSession>(cols, rows, shell, "vrn-console");
    ASSERT_TRUE(waitFor([&] { return screen().find("$") != std::string::npos; })) << "no shell prompt";
  }

  void TearDown() override {
    session.reset();
    folder.reset();
  }

  std::string tmux(const std::string& args) {
    std::string out;
    session->run(args, &out);
    return out;
  }
  std::string screen(bool escapes = false) { return session->screen(escapes); }
  std::string pane(const char* format) { return session->format(format); }
  void keys(const std::string& k) { session->keys(k); }
  void type(const std::string& text) { session->type(text); }

  static bool waitFor(const std::function<bool()>& cond, int seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
  bool screenShows(const std::string& text) {
    return waitFor([&] { return screen().find(text) != std::string::npos; });
  }

  // Starts the probe from the shell, recording the terminal settings before and after
  // and its exit status; returns once its first screen is up.
  // A script, so that the status is kept when Ctrl+C or Ctrl+Z reach the whole job; its
  // trap lets it go on after the probe dies of SIGINT (the probe itself gets the
  // default action back).
  void startProbe() {
    std::ofstream script(dir + "/run.sh");
    script << "trap 'true' INT\n"
           << "stty -g > " << dir << "/before\n"
           << SCREEN_PROBE << " " << dir << "/pid\n"
           << "echo rc=$? > " << dir << "/rc.tmp\n"
           << "stty -g > " << dir << "/after\n"
           << "mv " << dir << "/rc.tmp " << dir << "/rc\n";
    script.close();
    type("echo MARK-$((6*7)); bash " + dir + "/run.sh");
    keys("Enter");
    ASSERT_TRUE(screenShows("READY")) << screen();
  }
  // Waits for the probe to end; its exit status as the shell saw it.
  std::string probeEnd() {
    EXPECT_TRUE(waitFor([&] { return access((dir + "/rc").c_str(), F_OK) == 0; })) << screen();
    std::string rc = readFile(dir + "/rc");
    while (!rc.empty() && rc.back() == '\n') rc.pop_back();
    return rc;
  }
  void expectRestored() {
    EXPECT_EQ(readFile(dir + "/before"), readFile(dir + "/after")) << "stty settings";
    EXPECT_EQ(pane("#{alternate_on}"), "0");
    EXPECT_EQ(pane("#{cursor_flag}"), "1");
    std::string s = screen();
    EXPECT_NE(s.find("MARK-42"), std::string::npos) << "the shell's screen is back:\n" << s;
    EXPECT_EQ(s.find("PROBE rows"), std::string::npos) << s;
  }
  int probePid() { return atoi(readFile(dir + "/pid").c_str()); }
};

// Colours of each cell of a capture-pane -e dump, as the terminal holds them.
struct Cell {
  std::string text;
  int fg = -1, bg = -1;  // ANSI 0-15, -1 the default
};

std::vector<std::vector<Cell>> parseCapture(const std::string& dump) {
  std::vector<std::vector<Cell>> rows(1);
  int fg = -1, bg = -1;
  for (size_t i = 0; i < dump.size();) {
    unsigned char c = uint8_t(dump[i]);
    if (c == '\n') {
      rows.emplace_back();
      i++;
    } else if (c == 0x1b && i + 1 < dump.size() && dump[i + 1] == '[') {
      size_t end = dump.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (dump[end] == 'm') {
        std::vector<int> ps;
        std::stringstream ss(dump.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(ss, p, ';')) ps.push_back(p.empty() ? 0 : atoi(p.c_str()));
        if (ps.empty()) ps.push_back(0);
        for (size_t k = 0; k < ps.size(); k++) {
          int v = ps[k];
          if (v == 0) fg = bg = -1;
          else if (v >= 30 && v <= 37) fg = v - 30;
          else if (v >= 90 && v <= 97) fg = v - 90 + 8;
          else if (v == 39) fg = -1;
          else if (v >= 40 && v <= 47) bg = v - 40;
          else if (v >= 100 && v <= 107) bg = v - 100 + 8;
          else if (v == 49) bg = -1;
          else if ((v == 38 || v == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (v == 38 ? fg : bg) = ps[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      rows.back().push_back({dump.substr(i, n), fg, bg});
      i += n;
    }
  }
  return rows;
}

std::string utf8Of(uint8_t b) {
  char out[4];
  int n = cp437ToUtf8(b, out);
  return b == 0 ? " " : std::string(out, size_t(n));
}

// DOS colour number -> the ANSI colour a terminal shows it with, written out by hand.
const int kExpectedAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

TEST_F(Tmux, ProbeDrawsItsCellsGlyphsAndColours) {
  start(80, 25);
  startProbe();
  std::vector<std::string> text = lines(screen());
  ASSERT_GE(text.size(), 25u);
  EXPECT_EQ(text[0], "PROBE rows=25");
  EXPECT_EQ(text[2], "abcdefghijklmnop");
  for (int r = 0; r < 4; r++) {
    std::string want;
    for (int g = r * 64; g < r * 64 + 64; g++) want += utf8Of(uint8_t(g));
    while (!want.empty() && want.back() == ' ') want.pop_back();
    // 0xFF is a no-break space, which the pane keeps.
    EXPECT_EQ(text[size_t(4 + r)].substr(0, want.size()), want) << "glyph row " << r;
  }
  EXPECT_EQ(text[24], "READY");

  auto cells = parseCapture(screen(true));
  ASSERT_GE(cells.size(), 25u);
  ASSERT_GE(cells[2].size(), 16u);
  for (int b = 0; b < 16; b++) {
    EXPECT_EQ(cells[2][size_t(b)].bg, kExpectedAnsi[b]) << "background " << b;
    EXPECT_EQ(cells[2][size_t(b)].fg, kExpectedAnsi[15 - b]) << "foreground " << 15 - b;
  }
  ASSERT_GE(cells[0].size(), 5u);
  EXPECT_EQ(cells[0][0].fg, 15);  // white on blue
  EXPECT_EQ(cells[0][0].bg, 4);
  ASSERT_GE(cells[24].size(), 5u);
  EXPECT_EQ(cells[24][0].fg, 0);  // black on light grey
  EXPECT_EQ(cells[24][0].bg, 7);
  EXPECT_EQ(pane("#{alternate_on}"), "1");
  EXPECT_EQ(pane("#{cursor_flag}"), "0");

  keys("c");  // one cell changes
  ASSERT_TRUE(screenShows("KEY 2E63"));
  cells = parseCapture(screen(true));
  ASSERT_GE(cells[2].size(), 40u);
  EXPECT_EQ(cells[2][39].text, "Z");
  EXPECT_EQ(cells[2][39].fg, 11);  // yellow on red
  EXPECT_EQ(cells[2][39].bg, 1);
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
}

TEST_F(Tmux, KeysArriveAsBiosCodes) {
  start(80, 25);
  startProbe();
  const struct {
    const char* key;
    const char* shown;
  } cases[] = {{"Down", "KEY 5000"},   {"PageDown", "KEY 5100"}, {"Home", "KEY 4700"}, {"End", "KEY 4F00"},
               {"F1", "KEY 3B00"},     {"C-Right", "KEY 7400"},  {"C-p", "KEY 1910"},  {"M-p", "KEY 1900"},
               {"M-P", "KEY 1900"},    {"M-]", "KEY 1B00"},      {"M-_", "KEY 8200"},  {"Enter", "KEY 1C0D"},
               {"BSpace", "KEY 0E08"}, {"f", "KEY 2166"}};
  int n = 0;
  for (const auto& c : cases) {
    keys(c.key);
    std::string want = std::string(c.shown) + " #" + std::to_string(++n);
    EXPECT_TRUE(screenShows(want)) << c.key << "\n" << screen();
  }
  keys("Escape");  // alone: answered without a further key
  EXPECT_EQ(probeEnd(), "rc=0");
  expectRestored();
  EXPECT_NE(screen().find("probe left"), std::string::npos);
}

TEST_F(Tmux, CtrlCRestoresTheTerminal) {
  start(80, 25);
  startProbe();
  keys("C-c");
  EXPECT_EQ(probeEnd(), "rc=130");
  expectRestored();
}

TEST_F(Tmux, SigtermRestoresTheTerminal) {
  start(80, 25);
  startProbe();
  ASSERT_GT(probePid(), 0);
  kill(probePid(), SIGTERM);
  EXPECT_EQ(probeEnd(), "rc=143");
  expectRestored();
}

TEST_F(Tmux, CrashRestoresTheTerminal) {
  start(80, 25);
  startProbe();
  keys("x");  // the probe aborts
  EXPECT_EQ(probeEnd(), "rc=134");
  expectRestored();
}

TEST_F(Tmux, CtrlZSuspendsAndFgRedraws) {
  start(80, 25);
  // The probe is the job itself here, as a program started from the prompt is: the
  // shell then reports the stop only once the probe has left its screen. (Under a
  // script, which stops at once, the shell may write before the probe has left.)
  type("stty -g > " + dir + "/before");
  keys("Enter");
  type("echo MARK-$((6*7)); " + std::string(SCREEN_PROBE) + " " + dir + "/pid");
  keys("Enter");
  ASSERT_TRUE(screenShows("READY")) << screen();
  keys("C-z");
  ASSERT_TRUE(screenShows("Stopped")) << screen() << "probe status: " << readFile(dir + "/rc");
  EXPECT_EQ(pane("#{alternate_on}"), "0");
  EXPECT_EQ(pane("#{cursor_flag}"), "1");
  type("stty -g > " + dir + "/stopped");
  keys("Enter");
  ASSERT_TRUE(waitFor([&] { return !readFile(dir + "/stopped").empty(); }));
  EXPECT_EQ(readFile(dir + "/stopped"), readFile(dir + "/before")) << "the shell got its settings back";
  type("fg");
  keys("Enter");
  ASSERT_TRUE(screenShows("PROBE rows=25")) << screen();
  ASSERT_TRUE(screenShows("READY"));
  EXPECT_EQ(pane("#{alternate_on}"), "1");
  keys("Down");  // raw again: the key arrives at once
  EXPECT_TRUE(screenShows("KEY 5000"));
  keys("Escape");
  ASSERT_TRUE(screenShows("probe left"));
  type("echo rc=$? > " + dir + "/rc.tmp; stty -g > " + dir + "/after; mv " + dir + "/rc.tmp " + dir + "/rc");
  keys("Enter");
  EXPECT_EQ(probeEnd(), "rc=0");
  expectRestored();
}

TEST_F(Tmux, TextModesOnAFiftyRowTerminal) {
  start(80, 50);
  startProbe();
  EXPECT_TRUE(screenShows("PROBE rows=50"));
  keys("m");
  ASSERT_TRUE(screenShows("PROBE rows=25"));
  std::vector<std::string> text = lines(screen());
  ASSERT_GE(text.size(), 50u);
  EXPECT_EQ(text[24].substr(0, 8), "KEY 326D");
  for (size_t r = 25; r < 50; r++) EXPECT_EQ(text[r], "") << "row " << r + 1 << " is outside the mode";
  keys("m");
  ASSERT_TRUE(screenShows("PROBE rows=50"));
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
  expectRestored();
}

TEST_F(Tmux, ResizeRedraws) {
  start(80, 25);
  startProbe();
  // Shrinking cuts rows off the terminal; growing back shows them only once redrawn.
  tmux("resize-window -x 80 -y 20");
  ASSERT_TRUE(waitFor([&] { return lines(screen()).size() == 20; }));
  tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(waitFor([&] {
    std::vector<std::string> text = lines(screen());
    return text.size() == 30 && text[0] == "PROBE rows=25" && text[2] == "abcdefghijklmnop" && text[24] == "READY";
  })) << screen();
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
}

TEST_F(Tmux, MovedLinesArriveWhole) {
  // The renderer lets the terminal scroll moved lines; what the pane holds afterwards
  // must still be the video memory, row by row.
  start(80, 25);
  startProbe();
  std::vector<std::string> rows;
  for (int y = 10; y <= 20; y++) rows.push_back("row-" + std::to_string(y));
  const char* moves = "sssSsSSSs";
  int serial = 0;
  for (const char* m = moves; *m; m++) {
    keys(std::string(1, *m));
    serial++;
    std::string fresh = "new-" + std::to_string(serial);
    if (*m == 's') {
      rows.erase(rows.begin());
      rows.push_back(fresh);
    } else {
      rows.pop_back();
      rows.insert(rows.begin(), fresh);
    }
    std::string want = "KEY " + std::string(*m == 's' ? "1F73" : "1F53") + " #" + std::to_string(serial);
    ASSERT_TRUE(screenShows(want)) << screen();
    std::vector<std::string> text = lines(screen());
    ASSERT_GE(text.size(), 25u);
    for (int y = 10; y <= 20; y++)
      EXPECT_EQ(text[size_t(y - 1)], rows[size_t(y - 10)]) << "after " << serial << ", row " << y;
    EXPECT_EQ(text[0], "PROBE rows=25");
    EXPECT_EQ(text[8], "");
    EXPECT_EQ(text[20], "");
  }
  auto cells = parseCapture(screen(true));
  ASSERT_GE(cells.size(), 21u);
  for (int y = 10; y <= 20; y++) {
    ASSERT_GE(cells[size_t(y - 1)].size(), 3u);
    EXPECT_EQ(cells[size_t(y - 1)][0].fg, 11) << "row " << y;
    EXPECT_EQ(cells[size_t(y - 1)][0].bg, 4) << "row " << y;
  }
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
}

// A window below 80 x 20 is no refusal: the screen opens (the program asks for a larger
// window itself).
TEST_F(Tmux, SmallTerminalStillOpensTheScreen) {
  start(70, 25);
  startProbe();
  EXPECT_EQ(lines(screen())[0], "PROBE rows=25");
  EXPECT_EQ(pane("#{alternate_on}"), "1");
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
  expectRestored();
}

TEST_F(Tmux, WithoutUtf8TheGlyphsBecomeAsciiLookAlikes) {
  locale = "C";
  start(80, 25);
  startProbe();
  std::vector<std::string> text = lines(screen());
  ASSERT_GE(text.size(), 9u);
  for (int r = 4; r < 8; r++)
    for (char c : text[size_t(r)]) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "row " << r + 1 << ": " << text[size_t(r)];
  EXPECT_EQ(text[4].substr(0, 4), " oov");
  EXPECT_EQ(text[6].substr(0, 16), "CueaaaaceeeiiiAA");
  EXPECT_EQ(text[6].substr(48, 4), ".:#|");
  keys("Escape");
  EXPECT_EQ(probeEnd(), "rc=0");
  expectRestored();
}
