// Running programs from tests, as a user would: in a folder, on a pipe or a terminal.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it
  std::string out, err;
};

struct ChildOptions {
  std::string cwd;           // "" keeps the test's own
  bool joinStderr = false;   // standard error into out instead of err
  int timeoutSeconds = 120;  // then killed (SIGKILL)
};

// argv[0] is the program's path (no shell); standard input is /dev/null. It runs in a
// session of its own, so without a controlling terminal: a program that asks on one
// fails here as in CI.
RunResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options = {});
// In cwd; stdout collected, with stderr when withStderr.
RunResult runIn(const std::string& cwd, const std::vector<std::string>& argv, bool withStderr = false);
// In a pseudo-terminal of 80 x 25 with TERM=xterm: keys are sent once the program has
// written something and gone quiet; everything it writes is collected (20 s at most).
RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys);
// The same in a terminal of the given size and TERM.
RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys, int cols, int rows,
                        const char* term);

// In a forked child before it starts a program: every signal to its default action and
// none blocked, whatever the test runner ignored (nohup, SIGPIPE), so that a test's
// signal reaches the program as it would from a shell.
void defaultSignals(void);

// Reads a child's output from fd to its end, closes fd, and waits for the child.
RunResult collectFrom(int fd, pid_t pid);
