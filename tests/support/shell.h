// Command lines through /bin/sh, for tests that drive tools the way a user types them.
#pragma once
#include <string>

// Runs a command line through /bin/sh with standard error joined to the output; returns
// its exit status (-1 when it did not exit).
int runShell(const std::string& command, std::string* output = nullptr);
// Single-quoted for /bin/sh.
std::string shellQuote(const std::string& s);
