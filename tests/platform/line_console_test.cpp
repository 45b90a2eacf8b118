#include "platform/line_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_colours.h"

namespace {

// Runs fn with standard output sent to fd, then puts standard output back.
void withStdout(int fd, const std::function<void()>& fn) {
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  conReset();
  fn();
  conFlush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  conReset();
}

std::string captureRedirected(const std::function<void()>& fn, const char* lang = "C") {
  setenv("LC_ALL", lang, 1);
  char path[] = "/tmp/lineconXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  unlink(path);
  withStdout(fd, fn);
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(fd);
  unsetenv("LC_ALL");
  return s;
}

// The same on a pseudo-terminal: what the terminal received.
std::string captureTerminal(const std::function<void()>& fn) {
  int master, slave;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios t;
  tcgetattr(slave, &t);
  t.c_oflag &= ~tcflag_t(OPOST);  // the bytes exactly as sent
  tcsetattr(slave, TCSANOW, &t);
  setenv("LC_ALL", "C.UTF-8", 1);
  withStdout(slave, fn);
  unsetenv("LC_ALL");
  close(slave);
  std::string s;
  char buf[512];
  fcntl(master, F_SETFL, O_NONBLOCK);
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(master);
  return s;
}

TEST(LineConsole, TracksColumnAndRow) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0;
  captureRedirected([&] {
    int y0 = conWhereY();
    conWrite("abc");
    x1 = conWhereX();
    y1 = conWhereY() - y0;
    conPrintf("%d\n\nxy", 42);
    x2 = conWhereX();
    y2 = conWhereY() - y0;
    conWrite("12\r");
    x3 = conWhereX();
  });
  EXPECT_EQ(x1, 4);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 3);
  EXPECT_EQ(y2, 2);
  EXPECT_EQ(x3, 1);
}

TEST(LineConsole, RedirectedColumnsAreReachedWithBlanks) {
  std::string out = captureRedirected([] {
    conWrite("File");
    conGotoXY(17, conWhereY());
    conWrite("Size");
    conGotoXY(34, conWhereY());
    conWrite("Date\n");
  });
  EXPECT_EQ(out, "File" + std::string(12, ' ') + "Size" + std::string(13, ' ') + "Date\n");
}

TEST(LineConsole, RedirectedGoingBackRepeatsTheLine) {
  std::string out = captureRedirected([] {
    conWrite("\n\nEncrypting: ");
    int x = conWhereX(), y = conWhereY();
    conWrite("0 %");
    conGotoXY(x, y);
    conPrintf("%d %%", 40);
    conGotoXY(x, y);
    conWrite("100 %");
    conWrite("\n\nDone.");
  });
  EXPECT_EQ(out, "\n\nEncrypting: 0 %\rEncrypting: 40 %\rEncrypting: 100 %\n\nDone.");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(LineConsole, RedirectedBlankAndBackOnlyShowsWhatChanged) {
  // The masked field's pattern: blank the next cell, step back, print the mask.
  std::string out = captureRedirected([] {
    conWrite("Enter password: ");
    int x = conWhereX(), y = conWhereY();
    for (int i = 0; i < 3; i++) {
      conGotoXY(x + i, y);
      conWrite(" ");
      conGotoXY(x + i, y);
      conWriteBytes("\xFE", 1);
    }
    conGotoXY(x + 2, y);  // Backspace: the last mask is blanked
    conWrite(" ");
    conGotoXY(x + 2, y);
    conWrite("\n");
  });
  EXPECT_EQ(out, "Enter password: \xFE\xFE\xFE\rEnter password: \xFE\xFE \n");
}

TEST(LineConsole, TrailingBlankOfAPromptIsKept) {
  std::string out = captureRedirected([] { conWrite("\nEnter password: \n\nProgram aborted !\n"); });
  EXPECT_EQ(out, "\nEnter password: \n\nProgram aborted !\n");
}

TEST(LineConsole, CodePage437AsUnicodeInAUtf8Locale) {
  std::string out = captureRedirected([] { conWriteBytes("\xFE\x82", 2); }, "C.UTF-8");
  EXPECT_EQ(out, "\xE2\x96\xA0\xC3\xA9");  // U+25A0, U+00E9
  out = captureRedirected(
      [] {
        conWriteBytes(
            "\xFE\x82\x9B"
            "2J",
            5);
      },
      "C");
  EXPECT_EQ(out, "\xFE??2J");  // no 8-bit control sequence from a stored name
}

TEST(LineConsole, ControlBytesNeverReachTheOutput) {
  std::string out = captureRedirected([] { conWrite("A\x1b[2JB\x01"); });
  EXPECT_EQ(out, "A?[2JB?");
  out = captureRedirected([] { conWrite("A\x1b[2J"); }, "C.UTF-8");
  EXPECT_EQ(out, "A\xE2\x86\x90[2J");  // ESC shown as its glyph
  // BEL too (a document's texts and its exit note are the publisher's): no bell rings.
  out = captureRedirected([] { conWrite("A\aB"); }, "C.UTF-8");
  EXPECT_EQ(out,
            "A\xE2\x80\xA2"
            "B");
  out = captureRedirected([] { conWrite("A\aB"); });
  EXPECT_EQ(out, "A?B");
}

TEST(LineConsole, RedirectedOutputHoldsNoEscapeSequences) {
  std::string out = captureRedirected([] {
    conHideCursor();
    conSetColors(14, 1);
    conWrite("x");
    conResetColors();
    conShowCursor();
  });
  EXPECT_EQ(out, "x");
}

TEST(LineConsole, TerminalGetsCursorMovesVisibilityAndColours) {
  std::string out = captureTerminal([] {
    conHideCursor();
    conWrite("Encrypting: ");
    conWrite("0 %");
    conGotoXY(13, conWhereY());
    conWrite("40 %");
    conSetColors(14, 1);
    conSetColors(7, 12);
    conResetColors();
    conShowCursor();
    conWriteBytes("\xFE", 1);
  });
  EXPECT_EQ(out,
            "\x1b[?25lEncrypting: 0 %\x1b[13G40 %\x1b[93;44m\x1b[37;101m\x1b[0m\x1b[?25h"
            "\xE2\x96\xA0");
}

// After a stop and a continue (Ctrl+Z, fg) the shell has moved the cursor to a line of
// its own: the line is drawn again, its label and all, before the next figure.
TEST(LineConsole, LineIsDrawnAgainAfterAResume) {
  std::string out = captureTerminal([] {
    conWrite("\n\nEncrypting: ");
    conWrite("0 %");
    conGotoXY(13, conWhereY());
    conWrite("40 %");
    conSuspend();
    conResume();
    conGotoXY(13, conWhereY());
    conWrite("41 %");
  });
  EXPECT_EQ(out, "\n\nEncrypting: 0 %\x1b[13G40 %\rEncrypting: 40 %\x1b[13G41 %");
}

TEST(LineConsole, DosColourOrder) {
  const int want[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta brown grey
  for (int c = 0; c < 16; c++) EXPECT_EQ(dosColorToAnsi(c), want[c & 7]) << c;
}

}  // namespace

namespace {

// Progress lines as the data pass prints them.
void printProgress(int from, int to) {
  conWrite("\n\nEncrypting: ");
  int x = conWhereX(), y = conWhereY();
  conWrite("0 %");
  for (int p = from; p < to; p++) {
    conGotoXY(x, y);
    conPrintf("%d %%", p % 100);
  }
}

size_t pending(int fd) {
  int n = 0;
  ioctl(fd, FIONREAD, &n);
  return size_t(n);
}

}  // namespace

// Held redirected output: nothing goes out per call, pieces of at most 4096 bytes go
// out as they fill, and the bytes are those of the unheld output.
TEST(LineConsole, HeldRedirectedOutputLeavesInPiecesWithTheSameBytes) {
  std::string plain = captureRedirected([] { printProgress(0, 1000); });

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  size_t beforeHold = 0, afterFew = 0, afterMany = 0;
  std::string held;
  withStdout(fds[1], [&] {
    conWrite("\n\nEncrypting: ");
    beforeHold = pending(fds[0]);
    int x = conWhereX(), y = conWhereY();
    conHoldOutput(true);
    conWrite("0 %");
    for (int p = 0; p < 1000; p++) {
      conGotoXY(x, y);
      conPrintf("%d %%", p % 100);
      if (p == 100) afterFew = pending(fds[0]);
      if (p == 600) afterMany = pending(fds[0]);
    }
    conHoldOutput(false);
  });
  close(fds[1]);
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) held.append(buf, size_t(n));
  close(fds[0]);

  EXPECT_EQ(held, plain);
  EXPECT_EQ(afterFew, beforeHold);  // some 1700 bytes held back
  // Some 10000 bytes by then: two full pieces out, the third still held.
  EXPECT_LE(afterMany - beforeHold, size_t(2 * 4096));
  EXPECT_GE(afterMany - beforeHold, size_t(2 * (4096 - 17)));
}

// A terminal sees every update at once, held or not.
TEST(LineConsole, HeldOutputOnATerminalIsNotHeld) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string got;
  std::vector<bool> arrived;
  withStdout(slave, [&] {
    conWrite("Encrypting: ");
    int x = conWhereX(), y = conWhereY();
    conHoldOutput(true);
    for (int p = 1; p <= 3; p++) {
      conGotoXY(x, y);
      conPrintf("%d %%", p * 11);
      std::string want = std::to_string(p * 11) + " %";
      for (int tries = 0; tries < 20 && got.find(want) == std::string::npos; tries++) {
        struct pollfd pf = {master, POLLIN, 0};
        if (poll(&pf, 1, 100) != 1) continue;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
      }
      arrived.push_back(got.find(want) != std::string::npos);
    }
    conHoldOutput(false);
  });
  close(slave);
  close(master);
  EXPECT_EQ(arrived, std::vector<bool>({true, true, true}));
}

namespace {

// Formatted output longer than any buffer leaves whole, to a file and to a terminal.
TEST(LineConsole, LongFormattedMessageIsWhole) {
  std::string name(9000, 'n');
  std::string want = "\nFile " + name + " does not exist !\n";
  EXPECT_EQ(captureRedirected([&] { conPrintf("\nFile %s does not exist !\n", name.c_str()); }), want);
  std::string shown = captureTerminal([&] { conPrintf("\nFile %s does not exist !\n", name.c_str()); });
  EXPECT_NE(shown.find(name + " does not exist !"), std::string::npos) << shown.size();
}

}  // namespace

// A UTF-8 document's texts: themselves where the locale is UTF-8, '?' a cell elsewhere,
// and the column counts cells either way.
TEST(LineConsole, Utf8TextsKeepTheirCharactersOrAQuestionMarkACell) {
  auto write = [] {
    conSetTextUtf8(true);
    conWrite("Пароль 日本 \xC3\xA4|");
    EXPECT_EQ(conWhereX(), 15);  // 14 cells written
    conGotoXY(16, conWhereY());
    conWrite("x\n");
    conSetTextUtf8(false);
  };
  EXPECT_EQ(captureRedirected(write, "C.UTF-8"), "Пароль 日本 ä| x\n");
  EXPECT_EQ(captureRedirected(write, "C"), "?????? ???? ?| x\n");
}
