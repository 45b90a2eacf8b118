// J, S and C on a document block of arbitrary bytes: the page jump, the search and the
// line counting end and stay inside their buffers whatever the header and the text
// hold, and the fast search agrees with the plain one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/seal.h"
#include "fuzz/fuzz_document.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/search_reference.h"
#include "viewer/commands/jump.h"
#include "viewer/commands/search.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/wrap32.h"

namespace {

std::vector<uint16_t> gKeys;

void typeKeys(const std::string& text) {
  gKeys.clear();
  for (char c : text) gKeys.push_back(keyOf(uint8_t(c)));
  gKeys.push_back(KEY_ENTER);
  keysUseQueue(gKeys.data(), int(gKeys.size()));
}

void checkBuffers(void) {
  if (gViewer.pageWindow[documentGeometry().window] != 0 || gScratch.lineBytes[kLineLimitMax] != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 picks the rows, bytes 1 and 2 the search text's length and where it is
  // taken from in the block; the rest is the block.
  if (size < 3) return 0;
  int rows = 20 + data[0] % 31;
  size_t textLen = 1 + data[1] % 8;
  const uint8_t* block = data + 3;
  size_t blockSize = size - 3;
  loadFuzzDocument("commands_fuzz", block, blockSize);
  readDocumentHeader();
  loadLanguageData();
  locateText();
  takeDocumentHeader();
  resetIndexPosition();  // as the start-up leaves it: the state's invariants hold from here
  screenOpen(SCREEN_HEADLESS, rows);
  gViewer.screenRows = int16_t(screenRows());
  fillFirstWindow();
  gViewer.topOffset = gViewer.textStart;
  gViewer.topLine = 1;
  drawPage();

  // A search text from the block's own bytes, made typeable.
  std::string text;
  for (size_t i = 0; i < textLen && blockSize > 0; i++) {
    uint8_t c = block[(data[2] * 37 + i) % blockSize];
    text += char(c >= 0x20 && c <= 0x7E ? c : 'a' + c % 26);
  }
  if (text.empty()) text = "a";
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  const int32_t end = add32(gViewer.textStart, gViewer.textLength);
  if (findText(gViewer.textStart, end, lower.c_str()) != findTextReference(gViewer.textStart, end, lower.c_str()))
    abort();

  // Every page number that matters, then the search and its continuation.
  const std::string pages[] = {"1", "2", std::to_string(pageCount()), std::to_string(pageCount() + 1), "999999"};
  for (const std::string& p : pages) {
    typeKeys(p);
    dispatchKey(keyOf('j'));
    checkBuffers();
  }
  dispatchKey(KEY_HOME);
  typeKeys(text);
  dispatchKey(keyOf('s'));
  for (int i = 0; i < 4; i++) {
    keysUseQueue(nullptr, 0);
    dispatchKey(keyOf('c'));
    dispatchKey(KEY_DOWN);
    checkBuffers();
  }
  dispatchKey(KEY_END);
  dispatchKey(keyOf('c'));
  gViewer.savedTop = gViewer.textStart;
  countLinesForward();
  checkBuffers();
  screenClose();
  return 0;
}
