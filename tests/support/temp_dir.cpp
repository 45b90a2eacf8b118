/*
 * Makes a uniquely named folder with mkdtemp and deletes it through the shell in the destructor.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/shell.h"

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vrn-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (mkdtemp(buf.data())) path = buf.data();
  EXPECT_FALSE(path.empty()) << templ;
}

// Folders a test made read-only are opened up first.
TempDir::~TempDir() {
  if (!path.empty()) runShell("chmod -R u+w " + shellQuote(path) + "; rm -rf " + shellQuote(path));
}
