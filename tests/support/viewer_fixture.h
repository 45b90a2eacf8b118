// Documents built with vrn-pkg in a temporary directory, opened in-process on the
// headless screen exactly as the sealed viewer opens its own file.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/shell.h"

// A fresh temporary directory for this test process, removed at exit.
const std::string& testTempDir(void);

// Writes the marked-up source and builds a sealed viewer from it with vrn-pkg doc and
// the bare viewer; extra are further options. Returns the built file's path ("" and a
// test failure when the build fails).
std::string buildDocument(const std::string& name, const std::string& source,
                          const std::vector<std::string>& extra = {});
// The document offset that vrn-pkg sealed into a built viewer (0 when none).
uint32_t sealedDocumentOffset(const std::string& path);

// Resets the viewer's state, points it at path and runs the start-up on the headless
// screen with `rows` rows; keys (the notice's or the password's) come from `keys`.
// Returns viewerStart's result; the screen stays open until closeDocument.
int openDocument(const std::string& path, int rows, const std::vector<uint16_t>& keys = {});
void closeDocument(void);
// Feeds keys to the loop's dispatcher one by one, as runKeyLoop would.
void pressKeys(const std::vector<uint16_t>& keys);

// Screen cells of the headless back end.
std::string screenRow(int y, int from = 1, int to = 80);
// The same cells as UTF-8: each character with its marks, a wide one once.
std::string screenText(int y, int from = 1, int to = 80);
// Keys for typed text, a line break as Enter.
std::vector<uint16_t> typedKeys(const std::string& text);
// UTF-8 text in code page 437, as the screen holds it.
std::string cp437Text(const std::string& utf8);
// Source of n numbered lines "L1".."Ln", each ended by a line break.
std::string numberedLines(int n);
// Source of n topics "T1".."Tn", each an index entry on its heading line and two lines
// of body, so topic k starts on line 3k - 2; `heading`: an entry without a target first.
std::string indexedTopics(int n, bool heading = false);

// A test on a document opened in-process, closed again after each test.
class DocumentTest : public ::testing::Test {
 protected:
  void TearDown() override { closeDocument(); }
  // Builds the source (as buildDocument), opens it on `rows` rows and draws the first
  // page; a step that fails fails the test.
  void openSource(const std::string& name, const std::string& source, const std::vector<std::string>& options = {},
                  int rows = 25);
};

template <class Case>
class DocumentTestWithParam : public DocumentTest, public ::testing::WithParamInterface<Case> {};
