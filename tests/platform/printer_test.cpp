// The printer service: what makes a port ready, how a job reaches a file or a command,
// and how a failing, hanging or early-quitting command is reported.
#include "platform/printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

using vrn_test::PrintTo;

const uint8_t kReady = PRINTER_SELECTED | PRINTER_NOT_BUSY;

// One folder for the whole run, removed at its end.
std::string tempDir(void) {
  static TempDir dir;
  return dir.path;
}

bool haveLpstat(void) { return system("command -v lpstat >/dev/null 2>&1") == 0; }

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LPT1", "LPT2", "LPT3", "LPDEST", "PRINTER"}) unsetenv(name);
    // No spooler answers here unless a test sets one up.
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    printerSetStallTimeout(30000);
  }
  void TearDown() override { SetUp(); }

  static PrinterJob job;
  int printBytes(int port, const std::string& bytes) {
    if (printerOpen(&job, port) != 0) return -2;
    for (char c : bytes) printerPut(&job, uint8_t(c));
    return printerClose(&job);
  }
};
PrinterJob Printer::job;

struct StatusCase {
  const char* name;
  const char* value;  // LPT2; "@new" a file not there yet, "@fifo" a FIFO nobody reads
  uint8_t status;
};

class Status : public Printer, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Status, OfTheTarget) {
  const StatusCase& c = GetParam();
  std::string value = c.value ? c.value : "";
  std::string made;
  if (value == "@new") {
    made = tempDir() + "/new.prn";
    unlink(made.c_str());
    value = made;
  } else if (value == "@fifo") {
    made = tempDir() + "/fifo";
    unlink(made.c_str());
    ASSERT_EQ(mkfifo(made.c_str(), 0600), 0);
    value = made;
  }
  if (c.value) setenv("LPT2", value.c_str(), 1);
  EXPECT_EQ(printerStatus(1), c.status);
  // Asking creates nothing.
  if (std::string(c.value ? c.value : "") == "@new") {
    EXPECT_NE(access(made.c_str(), F_OK), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Status,
    ::testing::Values(
        StatusCase{"NotSet", nullptr, PRINTER_TIMEOUT}, StatusCase{"SwitchedOff", "", PRINTER_TIMEOUT},
        StatusCase{"NewFileInAWritableFolder", "@new", kReady}, StatusCase{"DeviceThatTakesBytes", "/dev/null", kReady},
        StatusCase{"FileInAMissingFolder", "/nonexistent-folder/out.prn", PRINTER_IO_ERROR},
        StatusCase{"AFolder", "/tmp", PRINTER_IO_ERROR}, StatusCase{"FifoWithoutReader", "@fifo", PRINTER_IO_ERROR},
        StatusCase{"CommandOnPath", "|cat >/dev/null", kReady}, StatusCase{"CommandByPath", "|/bin/cat", kReady},
        StatusCase{"CommandThroughTheShell", "|LANG=C cat", kReady},
        StatusCase{"ShellKeyword", "|while false; do :; done", kReady},
        StatusCase{"CommandNotFound", "|no-such-print-command-here -x", PRINTER_IO_ERROR},
        StatusCase{"EmptyCommand", "|  ", PRINTER_IO_ERROR}),
    CaseName());

TEST_F(Printer, PortsOutsideTheThreeHaveNothing) {
  EXPECT_EQ(printerStatus(3), PRINTER_TIMEOUT);
  EXPECT_EQ(printerStatus(-1), PRINTER_TIMEOUT);
}

TEST_F(Printer, FileJobsAppendTheBytesAsTheyAre) {
  std::string out = tempDir() + "/append.prn";
  unlink(out.c_str());
  setenv("LPT3", out.c_str(), 1);
  std::string all;
  for (int i = 0; i < 256; i++) all += char(i);
  EXPECT_EQ(printBytes(2, all), 0);
  EXPECT_EQ(printBytes(2, "second\r\n"), 0);
  EXPECT_EQ(readFile(out), all + "second\r\n");
}

TEST_F(Printer, LargeJobReachesTheFileWhole) {
  std::string out = tempDir() + "/large.prn";
  unlink(out.c_str());
  setenv("LPT1", out.c_str(), 1);
  std::string big;
  for (int i = 0; i < 300000; i++) big += char('a' + i % 26);
  EXPECT_EQ(printBytes(0, big), 0);
  EXPECT_EQ(readFile(out), big);
}

TEST_F(Printer, CommandGetsUtf8AndControlBytesAsStored) {
  std::string out = tempDir() + "/utf8.txt";
  setenv("LPT2", ("|cat > " + shellQuote(out)).c_str(), 1);
  // Face (0x01), female sign (0x0C), frame corner (0xC9), e acute (0x82), house (0x7F).
  EXPECT_EQ(printBytes(1, std::string("A\x01\x0C\xC9\x82\x7F\tB\r\n", 10)), 0);
  EXPECT_EQ(readFile(out), "A\xE2\x98\xBA\xE2\x99\x80\xE2\x95\x94\xC3\xA9\xE2\x8C\x82\tB\r\n");
}

TEST_F(Printer, FailingCommandIsReportedWithWhatItSaid) {
  setenv("LPT1", "|cat >/dev/null; echo 'lp: no such queue' >&2; exit 3", 1);
  EXPECT_EQ(printBytes(0, "text\r\n"), -1);
  EXPECT_STREQ(job.message, "LPT1: print command failed (status 3): lp: no such queue");
}

TEST_F(Printer, CommandOutputStaysOffTheScreen) {
  // Standard output and error of this process go to a file while the job runs.
  std::string log = tempDir() + "/own-output";
  fflush(stdout);
  int saved1 = dup(1), saved2 = dup(2);
  FILE* f = fopen(log.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dup2(fileno(f), 1);
  dup2(fileno(f), 2);
  setenv("LPT1", "|cat; echo loud; echo louder >&2", 1);
  int r = printBytes(0, "text\r\n");
  dup2(saved1, 1);
  dup2(saved2, 2);
  close(saved1);
  close(saved2);
  fclose(f);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(readFile(log), "");
}

TEST_F(Printer, CommandThatStopsReadingEndsTheJobQuietly) {
  // Without the job ignoring SIGPIPE this test process would be killed.
  std::string out = tempDir() + "/head.txt";
  setenv("LPT1", ("|head -c 5 > " + shellQuote(out)).c_str(), 1);
  EXPECT_EQ(printBytes(0, std::string(1 << 20, 'x')), 0);
  EXPECT_EQ(readFile(out), "xxxxx");
}

TEST_F(Printer, CommandThatTakesNothingIsGivenUp) {
  printerSetStallTimeout(300);
  setenv("LPT1", "|sleep 60", 1);
  EXPECT_EQ(printBytes(0, std::string(1 << 20, 'x')), -1);
  EXPECT_NE(strstr(job.message, "took nothing"), nullptr) << job.message;
}

TEST_F(Printer, CommandThatDoesNotEndIsStopped) {
  printerSetStallTimeout(300);
  setenv("LPT1", "|cat >/dev/null; sleep 60", 1);
  EXPECT_EQ(printBytes(0, "short\r\n"), -1);
  EXPECT_NE(strstr(job.message, "did not end"), nullptr) << job.message;
}

// Any amount of output costs the same: it is no file, so a command under a file size
// limit can write all it likes and is still reported by its last line.
TEST_F(Printer, CommandOutputOfAnySizeIsNoFile) {
  setenv("LPT1", "|ulimit -f 64; cat >/dev/null; head -c 8000000 /dev/zero; echo; echo last words; exit 3", 1);
  EXPECT_EQ(printBytes(0, "x"), -1);
  EXPECT_STREQ(job.message, "LPT1: print command failed (status 3): last words");
}

// Whether a process is still running (a zombie is not).
bool running(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<pid_t> pidsIn(const std::string& path) {
  std::vector<pid_t> pids;
  std::istringstream in(readFile(path));
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

bool allEnded(const std::vector<pid_t>& pids) {
  for (int i = 0; i < 200; i++) {
    bool any = false;
    for (pid_t p : pids) any = any || running(p);
    if (!any) return true;
    usleep(10000);
  }
  return false;
}

// A command that does not end is ended with everything it started, also what ignores
// TERM, and "stopped" is said only then.
TEST_F(Printer, StoppedCommandEndsWithAllItStarted) {
  printerSetStallTimeout(300);
  for (const char* start : {"sleep 100 &", "(trap '' TERM; sleep 100) &"}) {
    std::string pids = tempDir() + "/pids.txt";
    unlink(pids.c_str());
    std::string command =
        "|echo $$ > " + shellQuote(pids) + "; cat >/dev/null; " + start + " echo $! >> " + shellQuote(pids) + "; wait";
    setenv("LPT1", command.c_str(), 1);
    EXPECT_EQ(printBytes(0, "short\r\n"), -1);
    EXPECT_STREQ(job.message, "LPT1: the print command did not end within 0 s; stopped") << start;
    std::vector<pid_t> started = pidsIn(pids);
    EXPECT_EQ(started.size(), 2u) << start;
    EXPECT_TRUE(allEnded(started)) << start;
  }
}

// A fatal signal to the viewer during a job ends the command's group too, however many
// jobs came before.
TEST_F(Printer, FatalSignalEndsTheCommandWithAllItStarted) {
  std::string pids = tempDir() + "/signal-pids.txt";
  unlink(pids.c_str());
  std::string command =
      "|echo $$ > " + shellQuote(pids) + "; cat >/dev/null; sleep 100 & echo $! >> " + shellQuote(pids) + "; wait";
  setenv("LPT1", command.c_str(), 1);
  pid_t child = fork();
  if (child == 0) {
    defaultSignals();
    termInstallHandlers();
    static PrinterJob j;
    // Jobs before it, as a viewer prints many: each one's care for its group ends.
    setenv("LPT2", "|cat >/dev/null", 1);
    for (int k = 0; k < 12; k++)
      if (printerOpen(&j, 1) != 0 || printerClose(&j) != 0) _exit(2);
    if (printerOpen(&j, 0) != 0) _exit(3);
    printerPut(&j, 'x');
    printerClose(&j);
    _exit(4);
  }
  for (int i = 0; i < 500 && pidsIn(pids).size() < 2; i++) usleep(10000);
  std::vector<pid_t> started = pidsIn(pids);
  ASSERT_EQ(started.size(), 2u);
  kill(child, SIGTERM);
  int ws = 0;
  waitpid(child, &ws, 0);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM) << ws;
  EXPECT_TRUE(allEnded(started));
}

TEST_F(Printer, CommandRunsWithDefaultSignals) {
  // The job ignores SIGPIPE for itself; a command must not inherit that.
  std::string out = tempDir() + "/signals.txt";
  setenv("LPT1", ("|cat >/dev/null; grep SigIgn /proc/$$/status > " + shellQuote(out)).c_str(), 1);
  EXPECT_EQ(printBytes(0, "x"), 0);
  std::string line = readFile(out);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  unsigned long long mask = strtoull(line.c_str() + 7, nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(Printer, CommandGetsOnlyTheStandardDescriptors) {
  // A descriptor the program holds without close-on-exec stays its own.
  int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GT(leaked, 2);
  std::string out = tempDir() + "/descriptors.txt";
  // The shell's own descriptors, once its output is the file for good (a redirection of
  // one command would keep the old one meanwhile).
  setenv("LPT1", ("|cat >/dev/null; exec >" + shellQuote(out) + "; ls /proc/$$/fd; true").c_str(), 1);
  EXPECT_EQ(printBytes(0, "x"), 0);
  close(leaked);
  EXPECT_EQ(readFile(out), "0\n1\n2\n");
}

TEST_F(Printer, DefaultNeedsTheSpoolersDefaultDestination) {
  if (!haveLpstat()) GTEST_SKIP() << "lpstat is not installed";
  // A spooler that is not there: LPT1 has nothing behind it.
  EXPECT_EQ(printerStatus(0), PRINTER_TIMEOUT);
  // A default the spooler does not know is none.
  setenv("LPDEST", "no-such-queue", 1);
  EXPECT_EQ(printerStatus(0), PRINTER_TIMEOUT);
}

TEST_F(Printer, HungSpoolerDoesNotHangTheQuestion) {
  if (!haveLpstat()) GTEST_SKIP() << "lpstat is not installed";
  // A server that takes the connection and never answers.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 8), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str(), 1);
  EXPECT_EQ(printerStatus(0), PRINTER_TIMEOUT);
  close(s);
}

}  // namespace
