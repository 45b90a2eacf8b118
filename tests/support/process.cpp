/*
 * Starts programs in child processes, gathers what they write and turns the wait status into a
 * RunResult. Plain runs send output to files in a temporary folder, read back once the child is
 * reaped; terminal runs collect from the master side of a PtySession instead. Both kinds of child
 * reset their signals through defaultSignals before the exec, and the parent always reaps the
 * child before it returns.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/exit_status.h"

namespace {

void takeStatus(int st, RunResult* r) { r->status = exitStatusOf(st, &r->signal); }

void waitFor(pid_t pid, RunResult* r) {
  int st = 0;
  waitpid(pid, &st, 0);
  takeStatus(st, r);
}

}  // namespace

void defaultSignals(void) {
  // signal refuses the few real-time numbers that the C library keeps for itself; that error is
  // ignored, so the loop can run over the whole range.
  for (int sig = 1; sig <= SIGRTMAX; sig++)
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  // The blocked mask survives an exec just as ignored signals do, so it has to be cleared as well.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

RunResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  RunResult r;
  TempDir tmp;
  // Files rather than pipes: a child with much output can't block on a full pipe while the parent
  // only waits. The folder goes with tmp, so both are read before the return.
  std::string outPath = tmp / "out", errPath = tmp / "err";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    defaultSignals();
    // 126 and 127 follow the shell's habit: could not enter or run, and not found. _exit skips the
    // exit handlers and buffered output copied from the test process.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // When joined, both descriptors share one open file and so one write position; opening the
    // path twice would let the streams overwrite each other.
    int err = options.joinStderr ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO), dup2(out, STDOUT_FILENO), dup2(err, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int st = 0;
  // A timeout of zero or less waits without limit.
  if (options.timeoutSeconds > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (waitpid(pid, &st, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    waitpid(pid, &st, 0);
  }
  takeStatus(st, &r);
  r.out = readFile(outPath);
  if (!options.joinStderr) r.err = readFile(errPath);
  return r;
}

RunResult runIn(const std::string& cwd, const std::vector<std::string>& argv, bool withStderr) {
  ChildOptions options;
  options.cwd = cwd;
  options.joinStderr = withStderr;
  return runProgram(argv, options);
}

RunResult collectFrom(int fd, pid_t pid) {
  RunResult r;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  // The wait comes only after end of file: a child still writing to a full pipe would otherwise
  // never end.
  close(fd);
  waitFor(pid, &r);
  return r;
}

RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys) {
  return runInTerminal(cwd, program, keys, 80, 25, "xterm");
}

RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys, int cols, int rows,
                        const char* term) {
  PtyOptions options;
  options.cwd = cwd;
  options.env = {std::string("TERM=") + term};
  options.cols = cols;
  options.rows = rows;
  PtySession s = startOnPty({program}, options);
  bool sent = keys.empty();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int got = readPty(&s, 200);
    if (got < 0) break;
    // Quiet means 200 ms without output, and something must have been written before, so the keys
    // don't arrive while the program is still starting.
    if (got == 0 && !sent && !s.out.empty()) {
      if (write(s.master, keys.data(), keys.size()) != ssize_t(keys.size())) break;
      sent = true;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      kill(s.pid, SIGKILL);
      break;
    }
  }
  // Closing the master hangs up the terminal, so a program still running after a failed write gets
  // SIGHUP before the wait below.
  close(s.master);
  RunResult r;
  r.out = s.out;
  waitFor(s.pid, &r);
  return r;
}
