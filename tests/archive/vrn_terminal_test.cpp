// VRN.EXE on a pseudo-terminal, as a user types at it: the masked field, keys in
// raw mode, progress in place, the cursor and the terminal put back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "vrn_test_support.h"

namespace {

const std::string kSquare = "\xE2\x96\xA0";  // the mask 0xFE in a UTF-8 locale

int countOf(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

bool terminalIsCooked(int master) {
  struct termios t;
  if (tcgetattr(master, &t) != 0) return false;
  return (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// The last cursor visibility sequence in the output.
std::string lastVisibility(const std::string& out) {
  size_t show = out.rfind("\x1b[?25h"), hide = out.rfind("\x1b[?25l");
  if (show == std::string::npos) return "none";
  return hide != std::string::npos && hide > show ? "hidden" : "shown";
}

TEST(VrnTerminal, MaskedFieldAndProgressInPlace) {
  TempDir dir;
  writeFile(dir / "data.txt", randomBytes(150000, 11));
  PtySession s = startOnPty({"e", "data.txt"}, dir.path);
  ASSERT_TRUE(expectText(&s, "Enter password: "));
  // The field draws itself once the terminal is raw: blank, then back to column 17.
  ASSERT_TRUE(expectText(&s, " \x1b[17G", s.out.find("Enter password: ")));
  sendKeys(&s, "s3cr3t\r");
  ASSERT_TRUE(expectText(&s, "Reenter password: "));
  ASSERT_TRUE(expectText(&s, " \x1b[19G", s.out.find("Reenter password: ")));
  sendKeys(&s, "s3cr3t\r");
  ASSERT_TRUE(expectText(&s, "Done."));
  int status = finishPty(&s);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(s.out.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(s.out.find("\xFE"), std::string::npos);
  // Each character's mask lands in the next column of the field.
  std::string field = s.out.substr(s.out.find("Enter password: "));
  for (int i = 0; i < 6; i++) {
    std::string step = "\x1b[" + std::to_string(17 + i) + "G" + kSquare;
    EXPECT_NE(field.find(step), std::string::npos) << i;
  }
  EXPECT_NE(s.out.find("Encrypting: 0 %\x1b[13G40 %\x1b[13G80 %\x1b[13G100 %\r\n\r\nDone."), std::string::npos)
      << s.out;
  EXPECT_EQ(s.out.rfind("\x1b[?25l", 0), 0u);  // hidden from the start
  EXPECT_EQ(lastVisibility(s.out), "shown");
  EXPECT_TRUE(terminalIsCooked(s.master));
  close(s.master);
  EXPECT_EQ(readFile(dir / "DATA.VRN").size(), 150044u);
}

// A locale that cannot show the mask (the C locale: ASCII) gets '*' for each character,
// never nothing.
TEST(VrnTerminal, MaskInTheCLocaleIsAStar) {
  TempDir dir;
  writeFile(dir / "c.txt", "plain");
  PtySession s = startOnPty({"e", "c.txt"}, dir.path, "C");
  ASSERT_TRUE(expectText(&s, " \x1b[17G"));
  sendKeys(&s, "abc\r");
  ASSERT_TRUE(expectText(&s, "Reenter password: "));
  sendKeys(&s, "abc\r");
  ASSERT_TRUE(expectText(&s, "Done."));
  EXPECT_EQ(finishPty(&s), 0);
  std::string field = s.out.substr(s.out.find("Enter password: "));
  for (int i = 0; i < 3; i++) EXPECT_NE(field.find("\x1b[" + std::to_string(17 + i) + "G*"), std::string::npos) << i;
  EXPECT_EQ(s.out.find("\xFE"), std::string::npos);
  EXPECT_EQ(s.out.find(kSquare), std::string::npos);
  close(s.master);
}

TEST(VrnTerminal, EditingKeysInTheField) {
  TempDir dir;
  writeFile(dir / "K.TXT", "keys");
  PtySession s = startOnPty({"E", "K.TXT"}, dir.path);
  ASSERT_TRUE(expectText(&s, " \x1b[17G"));
  // Backspace as DEL and as BS, cursor keys, a function key, Tab: only printable keys count.
  sendKeys(&s,
           "\x7f"
           "abc\x7f"
           "d\x1b[D\x1bOP\t\x08"
           "e\x1b[1;5C"
           "f\r");
  ASSERT_TRUE(expectText(&s, " \x1b[19G"));
  sendKeys(&s, "abef\r");
  ASSERT_TRUE(expectText(&s, "Done."));
  EXPECT_EQ(finishPty(&s), 0);
  close(s.master);
  unlink((dir / "K.TXT").c_str());
  RunResult d = runVrn({"D", "K.VRN"}, {.cwd = dir.path, .input = "abef\n"});
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(readFile(dir / "K.TXT"), "keys");
}

TEST(VrnTerminal, EscAbortsAndPutsTheTerminalBack) {
  TempDir dir;
  writeFile(dir / "K.TXT", "keys");
  PtySession s = startOnPty({"E", "K.TXT"}, dir.path);
  ASSERT_TRUE(expectText(&s, " \x1b[17G"));
  sendKeys(&s, "ab\x1b");
  ASSERT_TRUE(expectText(&s, "Program aborted !"));
  EXPECT_EQ(finishPty(&s), 1);
  EXPECT_EQ(lastVisibility(s.out), "shown");
  EXPECT_TRUE(terminalIsCooked(s.master));
  close(s.master);
  EXPECT_FALSE(fileExists(dir / "K.VRN"));
}

TEST(VrnTerminal, InterruptAtThePromptRestoresEverything) {
  TempDir dir;
  writeFile(dir / "K.TXT", "keys");
  PtySession s = startOnPty({"E", "K.TXT"}, dir.path);
  ASSERT_TRUE(expectText(&s, " \x1b[17G"));
  sendKeys(&s, "ab\x03");  // Ctrl+C
  int sig = 0;
  EXPECT_EQ(finishPty(&s, &sig), -1);
  EXPECT_EQ(sig, SIGINT);
  EXPECT_EQ(lastVisibility(s.out), "shown");
  EXPECT_TRUE(terminalIsCooked(s.master));
  close(s.master);
  EXPECT_FALSE(fileExists(dir / "K.VRN"));
}

// Any signal that ends the run, not only the keyboard's, puts the terminal back and
// still ends it by that signal.
TEST(VrnTerminal, EverySignalAtThePromptRestoresEverything) {
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGTERM, SIGHUP, SIGRTMIN}) {
    TempDir dir;
    writeFile(dir / "K.TXT", "keys");
    PtySession s = startOnPty({"E", "K.TXT"}, dir.path);
    ASSERT_TRUE(expectText(&s, " \x1b[17G"));
    size_t prompt = s.out.size();
    sendKeys(&s, "ab");
    ASSERT_TRUE(expectText(&s, kSquare, prompt));
    ASSERT_TRUE(expectText(&s, kSquare, s.out.find(kSquare, prompt) + kSquare.size()));
    kill(s.pid, sig);
    int got = 0;
    EXPECT_EQ(finishPty(&s, &got), -1) << strsignal(sig);
    EXPECT_EQ(got, sig) << strsignal(sig);
    EXPECT_EQ(lastVisibility(s.out), "shown") << strsignal(sig);
    EXPECT_TRUE(terminalIsCooked(s.master)) << strsignal(sig);
    close(s.master);
    EXPECT_FALSE(fileExists(dir / "K.VRN"));
  }
}

TEST(VrnTerminal, YesOrNoIsOneKey) {
  TempDir dir;
  CraftedArchive a;
  a.data = "twelve bytes";
  writeFile(dir / "A.VRN", craftArchive(a) + "surplus");
  PtySession s = startOnPty({"D", "A.VRN"}, dir.path);
  ASSERT_TRUE(expectText(&s, "Remove additional data (Y/N) ?\r\n"));
  sendKeys(&s, "Y");
  ASSERT_TRUE(expectText(&s, "Enter password: "));
  ASSERT_TRUE(expectText(&s, " \x1b[17G", s.out.find("Enter password: ")));
  sendKeys(&s, "secret\r");
  ASSERT_TRUE(expectText(&s, "Done."));
  EXPECT_EQ(finishPty(&s), 0);
  close(s.master);
  EXPECT_EQ(s.out.find("secret"), std::string::npos);
  EXPECT_EQ(countOf(s.out, kSquare), 6);
  EXPECT_EQ(readFile(dir / "DATA.TXT"), "twelve bytes");
  EXPECT_EQ(readFile(dir / "A.VRN").size(), 56u);
}

}  // namespace
