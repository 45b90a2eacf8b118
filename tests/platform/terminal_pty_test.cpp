// The terminal back end on a real pseudo-terminal: the program side runs in a child
// whose standard input and output are the terminal; the test reads what it sends and
// types into it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/process.h"

namespace {

// Mouse reports off first, then the rest: every way out leaves by this one sequence.
const char kLeave[] = "\x18\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";
const char kEnter[] = "\x1b[?1049h";
// Cursor home, then erase the display; the resize test takes it as the sign that a redraw has
// begun.
const char kClear[] = "\x1b[H\x1b[2J";

// One step of a dialogue: wait until the terminal has received `waitFor` (after what
// the previous step matched), then act on the terminal or the child.
struct Step {
  std::string waitFor;
  std::function<void(int master, pid_t child)> act;
};

struct PtyResult {
  std::string out;
  // The raw wait status, to be read with exitCode or the W macros; -1 means no child was started,
  // and decodes as neither exit nor signal.
  int status = -1;
  bool timedOut = false;
  // before is taken ahead of the fork, after once the child is gone, so together they show what it
  // left changed.
  termios before{}, after{};
};

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits up to timeoutMs, then takes what one read gives, at most 4096 bytes. Silence, or the read
// error once the child's side is closed, adds nothing.
void drain(int master, std::string* out, int timeoutMs) {
  pollfd p = {master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n > 0) out->append(buf, size_t(n));
}

// Forks body onto a new pseudo-terminal and loops in the parent: read output, run the steps whose
// text has come, see whether the child has ended. Returning from body gives the exit code. A child
// still running after 20 seconds is killed and the test fails.
PtyResult runInPty(int cols, int rows, const std::function<int(void)>& body, const std::vector<Step>& steps = {}) {
  PtyResult r;
  int master, slave;
  winsize ws = {};
  ws.ws_col = uint16_t(cols);
  ws.ws_row = uint16_t(rows);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    ADD_FAILURE() << "openpty";
    return r;
  }
  tcgetattr(slave, &r.before);
  pid_t pid = fork();
  if (pid == 0) {
    defaultSignals();
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);  // the crash cases leave no core file behind
    close(master);
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // comes first. Without that terminal the resize signal would not reach the child.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    // If slave already is 0 or 1, closing it would close the child's standard input or output.
    if (slave > 1) close(slave);
    setenv("TERM", "xterm", 1);  // whatever the test itself was started under
    setenv("LANG", "C.UTF-8", 1);
    // Both outrank LANG, so a value from the test's own environment would override the UTF-8
    // locale.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    // _exit skips the exit handlers and the stdio buffers that the fork copied from the test
    // program.
    _exit(body());
  }
  close(slave);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t step = 0, matchedUpTo = 0;
  for (;;) {
    drain(master, &r.out, 10);
    while (step < steps.size()) {
      // The search starts after the previous match, so two steps waiting for READY need it drawn
      // twice. It runs over the collected output, not the last read alone, so text split between
      // two reads is found.
      size_t at = r.out.find(steps[step].waitFor, matchedUpTo);
      if (at == std::string::npos) break;
      matchedUpTo = at + steps[step].waitFor.size();
      steps[step].act(master, pid);
      step++;
    }
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      r.status = st;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &r.status, 0);
      break;
    }
  }
  for (int i = 0; i < 50; i++) {  // what is still in the terminal's buffer
    size_t before = r.out.size();
    drain(master, &r.out, 5);
    if (r.out.size() == before) break;
  }
  // On Linux the master answers with the settings of the slave side, which is closed here by now.
  tcgetattr(master, &r.after);
  close(master);
  EXPECT_FALSE(r.timedOut) << "step " << step << " of " << steps.size() << "; got " << r.out.size() << " bytes";
  return r;
}

int exitCode(const PtyResult& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

bool endsWith(const std::string& s, const std::string& tail) {
  // Checking the length first keeps the subtraction from wrapping below zero.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void drawReady(void) {
  screenSetColors(14, 1);
  screenClear();
  screenGotoXY(3, 2);
  screenPutText("READY");
  screenRefresh();
}

// The terminal screen with READY on it, until Esc is read.
int readyUntilEsc(void) {
  if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
  drawReady();
  while (readBiosKey() != KEY_ESC) {
  }
  screenClose();
  return 0;
}

Step typeAfter(const char* waitFor, const char* bytes) {
  // The bytes are copied, as the step runs later. They end at the first zero byte.
  std::string b = bytes;
  return {waitFor, [b](int master, pid_t) { (void)!write(master, b.data(), b.size()); }};
}

}  // namespace

// A terminal below 80 x 20 is no refusal: the screen opens, laid out for the window's
// rows, or for 25 where it has fewer than 20, and closes leaving it as it was.
TEST(TerminalBackend, TooSmallTerminalOpensForTheProgramToAskForMore) {
  const struct { int cols, rows, layout; } cases[] = {{79, 25, 25}, {80, 19, 25}, {40, 10, 25}, {60, 22, 22}};
  for (const auto& c : cases) {
    PtyResult r = runInPty(c.cols, c.rows, [&] {
      if (screenCheckTerminal() != 0 || screenOpenMessage()[0] != 0) return 4;
      if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
      int rows = screenRows(), cols = 0, termRows = 0;
      screenTerminalSize(&cols, &termRows);
      screenClose();
      if (rows != c.layout) return 2;
      if (cols != c.cols || termRows != c.rows) return 3;
      return 0;
    });
    EXPECT_EQ(exitCode(r), 0) << c.cols << "x" << c.rows;
    EXPECT_TRUE(sameTermios(r.before, r.after));
  }
}

TEST(TerminalBackend, OpenDrawCloseLeavesTheTerminalAsItWas) {
  PtyResult r = runInPty(80, 25, [] {
    termios t0, t1, t2;
    tcgetattr(0, &t0);
    if (screenCheckTerminal() != 0 || screenOpenMessage()[0] != 0) return 4;
    if (screenOpen(SCREEN_TERMINAL, 25) != 0 || screenRows() != 25) return 1;
    tcgetattr(0, &t1);
    if (t1.c_lflag & (ECHO | ICANON)) return 2;  // keys are raw while the screen is open
    drawReady();
    screenRefresh();
    screenClose();
    screenClose();  // twice is harmless
    tcgetattr(0, &t2);
    if (!sameTermios(t0, t2)) return 3;
    (void)!write(1, "AFTER", 5);
    return 0;
  });
  EXPECT_EQ(exitCode(r), 0);
  // rfind from position 0 can match only at the start, so nothing was sent ahead of it.
  EXPECT_EQ(r.out.rfind(kEnter, 0), 0u) << r.out.substr(0, 20);
  // Colour 14 is bright yellow, ANSI 90 + 3; background 1 is blue, ANSI 40 + 4.
  EXPECT_NE(r.out.find("\x1b[93;44m"), std::string::npos);
  EXPECT_NE(r.out.find("READY"), std::string::npos);
  EXPECT_TRUE(endsWith(r.out, std::string(kLeave) + "AFTER"));
  // The first leave sequence is also the last, right before the 5 bytes of AFTER, so the second
  // close sent none.
  EXPECT_EQ(r.out.find(kLeave), r.out.size() - strlen(kLeave) - 5) << "left once";
}

TEST(TerminalBackend, OpenedAgainAfterClose) {
  PtyResult r = runInPty(80, 25, [] {
    termios t0, t1;
    tcgetattr(0, &t0);
    for (int i = 0; i < 2; i++) {
      if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
      drawReady();
      screenRefresh();
      screenClose();
    }
    tcgetattr(0, &t1);
    return sameTermios(t0, t1) ? 0 : 2;
  });
  EXPECT_EQ(exitCode(r), 0);
  size_t first = r.out.find(kLeave);
  ASSERT_NE(first, std::string::npos);
  size_t again = r.out.find(kEnter, first);
  ASSERT_NE(again, std::string::npos);
  EXPECT_NE(r.out.find("READY", again), std::string::npos) << "the second screen is drawn whole";
  EXPECT_TRUE(endsWith(r.out, kLeave));
}

TEST(TerminalBackend, RowsOfTheTextModesFollowTheTerminal) {
  // Before a mode is set, the screen takes the terminal's rows up to 50, although 25 are asked
  // for. On 45 rows it starts with 45, the tall mode gives 43 and the normal one 25.
  const struct {
    int rows, start, normal, tall;
  } cases[] = {{25, 25, 25, 25}, {24, 24, 24, 24}, {20, 20, 20, 20}, {60, 50, 25, 50},
               {50, 50, 25, 50}, {45, 45, 25, 43}, {30, 30, 25, 30}};
  for (const auto& c : cases) {
    PtyResult r = runInPty(100, c.rows, [&] {
      if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
      // One bit for each check, so that one exit code shows several failures: 6 is a wrong start
      // and a wrong tall mode. 1 stays free for a failed open.
      int bad = 0;
      if (screenRows() != c.start) bad |= 2;
      screenSetTextMode(1);
      if (screenRows() != c.tall) bad |= 4;
      screenSetTextMode(0);
      if (screenRows() != c.normal) bad |= 8;
      screenClose();
      return bad;
    });
    EXPECT_EQ(exitCode(r), 0) << "terminal of " << c.rows << " rows";
  }
}

TEST(TerminalBackend, KeysFromTheTerminal) {
  // The bytes are typed only once READY is out, when the screen is already open and keys are raw.
  // Several sequences begin with ESC, so the key itself has to be told apart from the start of ESC
  // [ B, which is Down.
  const struct {
    const char* bytes;
    uint16_t code;
  } cases[] = {{"\x1b", KEY_ESC},    {"\x1b[B", KEY_DOWN}, {"\x1b[6~", KEY_PGDN}, {"\x1bOP", KEY_F1},
               {"\x1bp", KEY_ALT_P}, {"\x10", KEY_CTRL_P}, {"\r", KEY_ENTER},     {"\x7f", KEY_BACKSPACE}};
  for (const auto& c : cases) {
    // A lone ESC gets its answer without another key: nothing more is typed here.
    PtyResult r = runInPty(80, 25,
                           [&] {
                             if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
                             drawReady();
                             uint16_t k = readBiosKey();
                             screenClose();
                             return k == c.code ? 0 : 2;
                           },
                           {typeAfter("READY", c.bytes)});
    EXPECT_EQ(exitCode(r), 0) << std::hex << c.code;
  }
}

TEST(TerminalBackend, ResizeRedrawsTheWholeScreen) {
  PtyResult r = runInPty(80, 25, readyUntilEsc,
                         {{"READY",
                           [](int master, pid_t) {
                             winsize ws = {};
                             ws.ws_col = 100;
                             ws.ws_row = 30;
                             // The kernel reports the new size with SIGWINCH to the terminal's
                             // foreground group, which is the child's, as runInPty made this its
                             // controlling terminal. The next step waits for the clear before it
                             // types Esc, so the child cannot end before the redraw has begun.
                             ioctl(master, TIOCSWINSZ, &ws);
                           }},
                          typeAfter(kClear, "\x1b")});
  EXPECT_EQ(exitCode(r), 0);
  size_t first = r.out.find("READY");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.out.find("READY", first + 1), std::string::npos) << "drawn again after the resize";
}

// Every signal whose default action ends the process, but KILL (which cannot be caught).
TEST(TerminalBackend, SignalsRestoreTheTerminal) {
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,      SIGVTALRM,
                         SIGPROF, SIGXCPU, SIGSYS, SIGTRAP, SIGPIPE, SIGIO,    SIGPWR,       SIGSTKFLT,
                         SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (int sig : signals) {
    PtyResult r = runInPty(80, 25,
                           [] {
                             if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
                             drawReady();
                             // Never returns, so the signal alone can end this child.
                             for (;;) readBiosKey();
                           },
                           {{"READY", [sig](int, pid_t child) { kill(child, sig); }}});
    // The child has to die of the very signal sent, not exit with a code, so its parent sees the
    // true cause; the terminal must be restored before that.
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << strsignal(sig);
    EXPECT_TRUE(endsWith(r.out, kLeave)) << strsignal(sig);
    EXPECT_TRUE(sameTermios(r.before, r.after)) << strsignal(sig);
  }
}

// A signal that was ignored at start (nohup, a background job of a script) stays
// ignored: it neither ends the program nor takes the screen away.
TEST(TerminalBackend, SignalIgnoredAtStartStaysIgnored) {
  PtyResult r = runInPty(80, 25,
                         [] {
                           signal(SIGHUP, SIG_IGN);
                           signal(SIGUSR1, SIG_IGN);
                           return readyUntilEsc();
                         },
                         {{"READY", [](int master, pid_t child) {
                             kill(child, SIGHUP);
                             kill(child, SIGUSR1);
                             // Gives the signals 100 ms to take effect before Esc ends the child
                             // normally.
                             usleep(100000);
                             (void)!write(master, "\x1b", 1);
                           }}});
  EXPECT_EQ(exitCode(r), 0);
  EXPECT_TRUE(endsWith(r.out, kLeave));
  EXPECT_TRUE(sameTermios(r.before, r.after));
}

TEST(TerminalBackend, CrashRestoresTheTerminal) {
  PtyResult r = runInPty(80, 25, [] {
    if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
    drawReady();
    screenRefresh();
    abort();
  });
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT);
  EXPECT_TRUE(endsWith(r.out, kLeave));
  EXPECT_TRUE(sameTermios(r.before, r.after));
}

TEST(TerminalBackend, ExitWithoutCloseRestoresTheTerminal) {
  PtyResult r = runInPty(80, 25, [] {
    if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
    drawReady();
    screenRefresh();
    // exit runs the exit handlers, which the _exit in runInPty would skip, so the screen is left
    // without a close and the code 7 is kept.
    exit(7);
  });
  EXPECT_EQ(exitCode(r), 7);
  EXPECT_TRUE(endsWith(r.out, kLeave));
  EXPECT_TRUE(sameTermios(r.before, r.after));
}

// The second step's READY can only be the redrawn one, so Esc comes after the resume.
TEST(TerminalBackend, SuspendLeavesAndResumeRedraws) {
  // The child's process group has no shell to stop it, so the stop passes at once and
  // the whole leave, come back and redraw shows here; a real Ctrl+Z is tried in tmux.
  PtyResult r = runInPty(80, 25, readyUntilEsc,
                         {{"READY", [](int, pid_t child) { kill(child, SIGTSTP); }}, typeAfter("READY", "\x1b")});
  EXPECT_EQ(exitCode(r), 0);
  // Each search starts where the one before matched, so this also proves the order: drawn, left,
  // entered, drawn again. A miss gives npos, and the searches after it then miss too.
  size_t ready = r.out.find("READY");
  size_t left = r.out.find(kLeave, ready);
  size_t back = r.out.find(kEnter, left);
  size_t redrawn = r.out.find("READY", back);
  EXPECT_NE(left, std::string::npos);
  EXPECT_NE(back, std::string::npos);
  EXPECT_NE(redrawn, std::string::npos);
  EXPECT_TRUE(sameTermios(r.before, r.after));
}

TEST(TerminalBackend, BeepIsTheBellOffAConsole) {
  PtyResult r = runInPty(80, 25, [] {
    if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
    drawReady();
    screenBeep();  // the screen is shown first, then the bell
    screenClose();
    return 0;
  });
  EXPECT_EQ(exitCode(r), 0);
  size_t bell = r.out.find('\a');
  ASSERT_NE(bell, std::string::npos);
  EXPECT_LT(r.out.find("READY"), bell);
}

TEST(TerminalBackend, FontLoadingIsANoOpOffAConsole) {
  PtyResult r = runInPty(80, 25, [] {
    uint8_t glyphs[4096] = {0xFF};
    // Loaded once before the open and once while open: bytes sent by the first would stand before
    // kEnter.
    screenLoadFont(glyphs);
    if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
    screenLoadFont(glyphs);
    screenRestoreFont();
    screenClose();
    return 0;
  });
  EXPECT_EQ(exitCode(r), 0);
  EXPECT_EQ(r.out.rfind(kEnter, 0), 0u) << "nothing sent for the font";
}

TEST(TerminalBackend, LinuxConsoleTerminalHasNoAlternateScreen) {
  PtyResult r = runInPty(80, 25, [] {
    setenv("TERM", "linux", 1);
    if (screenOpen(SCREEN_TERMINAL, 25) != 0) return 1;
    drawReady();
    screenRefresh();
    screenClose();
    return 0;
  });
  EXPECT_EQ(exitCode(r), 0);
  EXPECT_EQ(r.out.find("1049"), std::string::npos);
  // Colour 14 is sent as bold plus 33 here, where xterm gets 93.
  EXPECT_NE(r.out.find("\x1b[0;1;33;44m"), std::string::npos) << "bright as bold";
  // Leaving wipes the page, as nothing else would.
  EXPECT_TRUE(endsWith(r.out, "\x1b[H\x1b[2J\x1b[?25h"));
}

TEST(TerminalBackend, DumbTerminalIsRefused) {
  PtyResult r = runInPty(80, 25, [] {
    setenv("TERM", "dumb", 1);
    if (screenOpen(SCREEN_TERMINAL, 25) != -1) return 1;
    return std::string(screenOpenMessage()).find("dumb") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(exitCode(r), 0);
  EXPECT_EQ(r.out, "");
}

TEST(TerminalBackend, OutputThatIsNotATerminalIsRefused) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    int r = screenCheckTerminal() == -1 && screenOpen(SCREEN_TERMINAL, 25) == -1 &&
                    std::string(screenOpenMessage()).find("terminal") != std::string::npos
                ? 0
                : 1;
    close(1);
    _exit(r);
  }
  // With this end left open in the parent, the read loop would never see the end of the pipe.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int st;
  // Waiting comes after reading to the end, so a child with much output could not block on a full
  // pipe.
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(out, "");
}
