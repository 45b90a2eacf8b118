// A program on a pseudo-terminal of its own, driven as a user types: wait for a text,
// send keys, read to the end.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct PtySession {
  pid_t pid = -1;
  int master = -1;
  std::string out;  // everything received so far
};

struct PtyOptions {
  std::string cwd;               // "" keeps the test's own
  std::vector<std::string> env;  // NAME=value, set over the test's environment
  bool onlyEnv = false;          // env is the program's whole environment
  bool closeStdin = false;       // started with <&-
  int cols = 80, rows = 25;
};

// argv[0] is the program's path.
PtySession startOnPty(const std::vector<std::string>& argv, const PtyOptions& options);
// One read of what the program wrote, waiting up to timeoutMs: 1 when something came,
// 0 on the timeout, -1 once the program has closed its side.
int readPty(PtySession* s, int timeoutMs);
// Waits until out holds text after position `from`; false on timeout or end.
bool expectText(PtySession* s, const std::string& text, size_t from = 0, int timeoutMs = 10000);
void sendKeys(PtySession* s, const std::string& bytes);
// Reads until the program ends (20 s at most); the exit status, -1 when ended by a
// signal (in *signal), -2 when it had to be killed.
int finishPty(PtySession* s, int* signal = nullptr);
