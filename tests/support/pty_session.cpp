/*
 * Runs a program on its own pseudo-terminal and talks to it through the master descriptor.
 * startOnPty forks and hands back the session; readPty is the one place that appends to its out,
 * and expectText and finishPty call it in a loop. Output has to be read while waiting, because a
 * program blocks once the terminal's buffer is full.
 */
#include "tests/support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/exit_status.h"
#include "tests/support/process.h"

PtySession startOnPty(const std::vector<std::string>& argv, const PtyOptions& options) {
  PtySession s;
  struct winsize ws = {static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.cols), 0, 0};
  // forkpty makes the child a session leader with the new terminal as its controlling terminal and
  // its three standard streams.
  s.pid = forkpty(&s.master, nullptr, nullptr, &ws);
  if (s.pid == 0) {
    defaultSignals();
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.closeStdin) close(STDIN_FILENO);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (options.onlyEnv) {
      for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(args[0], args.data(), envp.data());
    } else {
      // putenv keeps the pointer, not a copy; the strings live in the child's copy of options
      // until the exec, and the test's own environment stays as it was.
      for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
      execv(args[0], args.data());
    }
    _exit(127);
  }
  return s;
}

int readPty(PtySession* s, int timeoutMs) {
  struct pollfd p = {s->master, POLLIN, 0};
  // An interrupted poll counts as a timeout too, so callers simply try again.
  if (poll(&p, 1, timeoutMs) <= 0) return 0;
  char buf[4096];
  ssize_t n = read(s->master, buf, sizeof buf);
  if (n <= 0) return -1;  // EIO once the program has gone
  s->out.append(buf, size_t(n));
  return 1;
}

bool expectText(PtySession* s, const std::string& text, size_t from, int timeoutMs) {
  // The limit counts rounds of 50: 10000 gives 200 reads. Once the program has closed its side the
  // reads return at once, and the rounds run out quickly.
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (s->out.find(text, from) != std::string::npos) return true;
    readPty(s, 50);
  }
  // The last read may have brought the text.
  return s->out.find(text, from) != std::string::npos;
}

void sendKeys(PtySession* s, const std::string& bytes) {
  if (write(s->master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) abort();
}

int finishPty(PtySession* s, int* signal) {
  int ws = 0;
  for (int waited = 0; waited < 20000; waited += 10) {
    if (waitpid(s->pid, &ws, WNOHANG) == s->pid) {
      // Output can still sit in the terminal after the program is reaped; it is read until 10 ms
      // pass without any or the end comes.
      while (readPty(s, 10) > 0) {
      }
      return exitStatusOf(ws, signal);
    }
    // Once the program has closed its side, reads end at once: wait here instead.
    if (readPty(s, 10) <= 0) usleep(10000);
  }
  kill(s->pid, SIGKILL);
  waitpid(s->pid, &ws, 0);
  return -2;
}
