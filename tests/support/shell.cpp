/*
 * Runs command lines through popen and quotes single words for them.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int runShell(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (output) *output = out;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
