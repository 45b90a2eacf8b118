// Printing from the sealed viewer in a real terminal (tmux): through a private print
// spooler to a printer of the test's own, and to files and commands, with what the
// bottom row and the notice box show.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"
#include "tests/support/viewer_fixture.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;

// A session whose shell starts with exactly the environment given.
class Session : public TmuxSession {
 public:
  Session(const std::string& dir, const std::string& env)
      : TmuxSession(80, 25,
                    "cd " + shellQuote(dir) + " && env -u LPT1 -u LPT2 -u LPT3 -u LPDEST -u PRINTER PS1='$ ' " +
                        "LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" + shellQuote(dir) + " " + env + " sh",
                    "vrn-print-test") {}
};

std::string sampleSource(void) {
  std::string s = "{#E1}Welcome{#} \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA end\n";
  for (int i = 1; i <= 120; i++) s.append("Line ").append(std::to_string(i)).append(" of the sample\n");
  return s;
}

// The sample's lines a to b as a command receives them: UTF-8, CR LF between them.
std::string sampleLines(int a, int b, bool lastEnded) {
  std::string s;
  for (int i = a; i <= b; i++) {
    if (i == 1) s += "Welcome \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA end";
    else s += "Line " + std::to_string(i - 1) + " of the sample";
    if (i < b || lastEnded) s += "\r\n";
  }
  return s;
}

std::string sampleDocument(void) {
  static std::string doc = buildDocument("PRINTDOC", sampleSource(), {"--print", "--title", "Printing"});
  return doc;
}

// A port on 127.0.0.1 that listens (and is kept) or was free a moment ago (closed).
int listenLocal(int* port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// The printer behind the spooler's queue: an AppSocket port that keeps what each
// connection sends.
class SocketPrinter {
 public:
  bool start(void) {
    fd_ = listenLocal(&port_);
    if (fd_ < 0) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  ~SocketPrinter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // Waits up to 60 s for the jobs-th job to have arrived whole.
  bool waitForJobs(size_t jobs) {
    for (int i = 0; i < 1200; i++) {
      {
        std::lock_guard<std::mutex> g(lock_);
        if (jobs_.size() >= jobs) return true;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  std::string job(size_t i) {
    std::lock_guard<std::mutex> g(lock_);
    return i < jobs_.size() ? jobs_[i] : "";
  }

 private:
  void serve(void) {
    while (!stop_) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string got;
      char buf[65536];
      for (;;) {
        pollfd q = {c, POLLIN, 0};
        if (poll(&q, 1, 100) == 0) {
          if (stop_) break;
          continue;
        }
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
      }
      close(c);
      // A connection that sends nothing (a probe) is no job.
      if (!got.empty()) {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back(got);
      }
    }
  }
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> jobs_;
};

std::string findProgram(const char* name) {
  std::string out;
  if (runShell(std::string("PATH=\"$PATH:/usr/sbin:/sbin\" command -v ") + name, &out) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A print spooler of the test's own: its configuration, spool, cache, state and logs in
// a temporary folder, listening on 127.0.0.1 only, stopped by its pid.
class Spooler {
 public:
  ~Spooler() { stop(); }
  // "" when it runs, else why not.
  std::string start(void) {
    std::string cupsd = findProgram("cupsd");
    lpadmin_ = findProgram("lpadmin");
    if (cupsd.empty()) return "cupsd is not installed";
    if (lpadmin_.empty() || findProgram("lp").empty() || findProgram("lpstat").empty())
      return "the spooler's client programs (lp, lpstat, lpadmin) are not installed";
    // The spooler's helpers run as another user and must reach their files.
    chmod(testTempDir().c_str(), 0711);
    dir_ = testTempDir() + "/spooler";
    for (const char* sub : {"", "/root", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/tmp"})
      mkdir((dir_ + sub).c_str(), 0755);
    // The spooler refuses to run its helpers as root.
    std::string userName = "lp", groupName = "lp";
    if (geteuid() != 0) {
      passwd* pw = getpwuid(geteuid());
      struct group* gr = getgrgid(getegid());
      if (!pw || !gr) return "no name for this user";
      userName = pw->pw_name;
      groupName = gr->gr_name;
    }
    int probe = listenLocal(&port_);
    if (probe < 0) return "no free port on 127.0.0.1";
    close(probe);
    std::ofstream(dir_ + "/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                        << "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultPolicy open\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Policy open>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                        << "</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "/root\nUser " << userName << "\nGroup " << groupName << "\n"
        << "RequestRoot " << dir_ << "/spool\nTempDir " << dir_ << "/spool/tmp\n"
        << "CacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
        << "ErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\n"
        << "PageLog " << dir_ << "/log/page_log\n";
    if (geteuid() == 0 && runShell("chown -R lp:lp " + shellQuote(dir_)) != 0) return "cannot hand the folder to lp";

    std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf";
    std::string log = dir_ + "/log/cupsd.out";
    const char* argv[] = {cupsd.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    int rc = posix_spawn(&pid_, cupsd.c_str(), &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      pid_ = 0;
      return "cupsd cannot be started: " + std::string(strerror(rc));
    }
    for (int i = 0; i < 200; i++) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return "cupsd ended at once:\n" + readFile(log) + readFile(dir_ + "/log/error_log");
      }
      std::string out;
      if (client("lpstat -r", &out) == 0 && out.find("scheduler is running") != std::string::npos) return "";
      std::this_thread::sleep_for(milliseconds(100));
    }
    return "cupsd did not answer within 20 s:\n" + readFile(log) + readFile(dir_ + "/log/error_log");
  }
  void stop(void) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    for (int i = 0; i < 100; i++) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  std::string server(void) const { return "127.0.0.1:" + std::to_string(port_); }
  // A client command against this spooler only.
  int client(const std::string& command, std::string* out = nullptr) {
    return runShell("env CUPS_SERVER=" + server() + " HOME=" + shellQuote(dir_) +
                        " LC_ALL=C PATH=\"$PATH:/usr/sbin:/sbin\" " + command,
                    out);
  }
  std::string errorLog(void) { return readFile(dir_ + "/log/error_log"); }

 private:
  std::string dir_, lpadmin_;
  int port_ = 0;
  pid_t pid_ = 0;
};

class PrintTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    VRN_REQUIRE(haveTmux(), "tmux is not installed");
    doc = sampleDocument();
    ASSERT_FALSE(doc.empty());
  }
  // The viewer started from the session's shell, at its first page.
  void startViewer(Session& s) {
    s.type(doc + "; echo status=$?");
    s.keys("Enter");
    ASSERT_TRUE(s.waitFor("Page 1 of 5")) << s.screen();
  }
  void leave(Session& s) {
    s.keys("Escape");
    EXPECT_TRUE(s.waitFor("status=0")) << s.screen();
  }
  std::string doc;
};

TEST_F(PrintTerminal, AltPAndCtrlPReachThePrinterThroughTheSpooler) {
  SocketPrinter printer;
  ASSERT_TRUE(printer.start());
  Spooler spooler;
  std::string why = spooler.start();
  VRN_REQUIRE(why.empty(), why);
  std::string out;
  ASSERT_EQ(
      spooler.client("lpadmin -p VRNQ -E -v socket://127.0.0.1:" + std::to_string(printer.port()) + " -m raw", &out), 0)
      << out;

  Session s(testTempDir(), "CUPS_SERVER=" + spooler.server());
  ASSERT_TRUE(s.ok());
  startViewer(s);

  // A queue that is not the default destination: LPT1 has no printer, told before any prompt.
  s.keys("M-p");
  ASSERT_TRUE(s.waitForRow(25, "The printer is not ready. Press a key.")) << s.screen();
  s.keys("x");
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();

  ASSERT_EQ(spooler.client("lpadmin -d VRNQ", &out), 0) << out;

  s.keys("M-p");
  ASSERT_TRUE(s.waitForRow(25, "Printer ready? Any key prints, Esc cancels.")) << s.screen();
  s.keys("y");
  ASSERT_TRUE(printer.waitForJobs(1)) << spooler.errorLog();
  EXPECT_EQ(printer.job(0), sampleLines(1, 121, true));
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();

  s.keys("C-p");
  ASSERT_TRUE(s.waitForRow(25, "Print from page:")) << s.screen();
  s.type("2");
  s.keys("Enter");
  s.type("2");
  s.keys("Enter");
  ASSERT_TRUE(s.waitForRow(25, "Printer ready?")) << s.screen();
  s.keys("Enter");
  ASSERT_TRUE(printer.waitForJobs(2)) << spooler.errorLog();
  EXPECT_EQ(printer.job(1), sampleLines(23, 45, false));
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();
  EXPECT_EQ(s.line(2), "Welcome \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA end");
  leave(s);
}

TEST_F(PrintTerminal, PromptsNoticeAndFileTarget) {
  std::string out = testTempDir() + "/terminal.prn";
  std::string gate = testTempDir() + "/gate";
  unlink(out.c_str());
  unlink(gate.c_str());
  // The command waits for the gate, so that the notice box can be looked at.
  std::string lpt1 = "'|while [ ! -e " + gate + " ]; do sleep 0.05; done; cat > " + out + "'";
  Session s(testTempDir(), "LPT1=" + lpt1);
  ASSERT_TRUE(s.ok());
  startViewer(s);
  std::string before = s.screen();

  s.keys("C-p");
  ASSERT_TRUE(s.waitForRow(25, "Print from page:")) << s.screen();
  s.type("12");
  s.keys("Enter");
  // The label stands after the digits typed, the second field after the label.
  ASSERT_TRUE(s.waitForRow(25, "Print from page: 12 to page:")) << s.line(25);
  s.type("3");
  ASSERT_TRUE(s.waitForRow(25, "Print from page: 12 to page: 3")) << s.line(25);
  s.keys("Enter");
  // 12 to 3 is refused without a word: the bottom row is back.
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();

  s.keys("C-p");
  ASSERT_TRUE(s.waitForRow(25, "Print from page:")) << s.screen();
  s.type("1");
  s.keys("Enter");
  s.type("1");
  s.keys("Enter");
  ASSERT_TRUE(s.waitForRow(25, "Printer ready?")) << s.screen();
  s.keys("y");
  ASSERT_TRUE(s.waitFor("Printing, please wait...")) << s.screen();
  EXPECT_NE(s.line(11).find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << s.line(11);
  std::ofstream(gate) << "";
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();
  for (int i = 0; i < 100 && s.screen() != before; i++) std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(s.screen(), before);
  EXPECT_EQ(readFile(out), sampleLines(1, 22, false));
  leave(s);
}

TEST_F(PrintTerminal, FailingCommandIsToldOnTheBottomRowAndTheViewerGoesOn) {
  Session s(testTempDir(), "LPT1='|cat >/dev/null; echo queue is gone >&2; exit 2'");
  ASSERT_TRUE(s.ok());
  startViewer(s);
  s.keys("M-p");
  ASSERT_TRUE(s.waitForRow(25, "Printer ready?")) << s.screen();
  s.keys("y");
  ASSERT_TRUE(s.waitForRow(25, "LPT1: print command failed (status 2): queue is gone")) << s.screen();
  // Nothing the command wrote reached the screen.
  EXPECT_EQ(s.screen().find("queue is gone"), s.screen().rfind("queue is gone"));
  s.keys("x");
  ASSERT_TRUE(s.waitForRow(25, "ESC - ")) << s.screen();
  s.keys("NPage");
  ASSERT_TRUE(s.waitForRow(2, "Line 22 of")) << s.screen();
  leave(s);
}

}  // namespace
