/*
 * Builds sealed documents with the packer and runs the viewer's own start-up on them inside the
 * test process. A test builds a file, opens it with queued keys, drives it through the dispatcher
 * and reads the result from the screen cells. The viewer's state is global, so one document is
 * open at a time and each opening resets what the last one left. The remaining helpers make
 * sources with predictable line numbers and convert text to keys or screen bytes.
 */
#include "tests/support/viewer_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "format/byte_scan.h"
#include "format/seal.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/unicode_text.h"
#include "tests/support/temp_dir.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/startup.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

// Keeps the queued keys alive after the caller's vector is gone, since keysUseQueue is handed a
// pointer into it; the next openDocument replaces them.
std::vector<uint16_t> gKeys;

}  // namespace

const std::string& testTempDir(void) {
  // Made on the first call and shared by all later ones, so two documents of the same name
  // overwrite each other.
  static TempDir dir;
  return dir.path;
}

std::string buildDocument(const std::string& name, const std::string& source, const std::vector<std::string>& extra) {
  std::string dir = testTempDir();
  std::string src = dir + "/" + name + ".txt";
  std::string out = dir + "/" + name + ".EXE";
  {
    // The inner block closes the stream, so the whole source is on disk before vrn-pkg reads it.
    std::ofstream f(src, std::ios::binary);
    f << source;
  }
  std::string cmd = shellQuote(std::string(VRN_DIST_DIR) + "/vrn-pkg") + " doc --viewer " +
                    shellQuote(std::string(VRN_DIST_DIR) + "/vrn_doc.bare") + " --out " + shellQuote(out);
  for (const std::string& e : extra) cmd.append(" ").append(shellQuote(e));
  cmd.append(" ").append(shellQuote(src));
  std::string log;
  // The old output is removed first, so a failed build can't leave an earlier document in its
  // place. The status is that of the last command, the build.
  int st = runShell("rm -f " + shellQuote(out) + "; " + cmd, &log);
  EXPECT_EQ(st, 0) << cmd << "\n" << log;
  return st == 0 ? out : "";
}

uint32_t sealedDocumentOffset(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int64_t at = findSealRecord(image.data(), image.size());
  // A record cut off by the end of the file counts as none, which keeps the copy below inside the
  // image.
  if (at < 0 || size_t(at) + kSealRecordSize > image.size()) return 0;
  uint32_t v;
  memcpy(&v, image.data() + at + offsetof(SealRecord, documentOffset), 4);
  return v;
}

int openDocument(const std::string& path, int rows, const std::vector<uint16_t>& keys) {
  screenClose();
  memset(&gViewer, 0, sizeof gViewer);
  memset(&gDocument.header, 0, sizeof gDocument.header);
  memset(&gLanguage, 0, sizeof gLanguage);
  gSealRecord.documentOffset = sealedDocumentOffset(path);
  gDocument.documentOffset = gSealRecord.documentOffset;
  snprintf(gDocument.path, sizeof gDocument.path, "%s", path.c_str());
  gKeys = keys;
  // The queue must be filled before viewerStart, which may already ask for a key.
  keysUseQueue(gKeys.data(), int(gKeys.size()));
  return viewerStart(SCREEN_HEADLESS, rows);
}

void closeDocument(void) { screenClose(); }

void pressKeys(const std::vector<uint16_t>& keys) {
  for (uint16_t k : keys) dispatchKey(k);
}

std::string screenRow(int y, int from, int to) {
  std::string s;
  for (int x = from; x <= to; x++) s += char(screenCharAt(x, y));
  return s;
}

std::string screenText(int y, int from, int to) {
  std::string s;
  for (int x = from; x <= to; x++) {
    const ScreenCell& c = *screenCellAt(x, y);
    // The second cell of a wide character adds nothing, so the text can have fewer characters than
    // the range has cells.
    if (c.part == CELL_TRAIL) continue;
    char u[4];
    // An empty cell becomes a space, which keeps later text in its column.
    s.append(u, size_t(encodeUtf8(c.ch ? c.ch : ' ', u)));
    for (uint32_t m : c.marks)
      if (m) s.append(u, size_t(encodeUtf8(m, u)));
  }
  return s;
}

std::string numberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s.append("L").append(std::to_string(i)).append("\n");
  return s;
}

std::string indexedTopics(int n, bool heading) {
  std::string s = heading ? "{index- Topics}" : "";
  for (int k = 1; k <= n; k++) {
    std::string t = "T" + std::to_string(k);
    s.append("{index ").append(t).append("}").append(t).append(" heading\nbody of ").append(t);
    s.append("\nmore of ").append(t).append("\n");
  }
  return s;
}

void DocumentTest::openSource(const std::string& name, const std::string& source,
                              const std::vector<std::string>& options, int rows) {
  std::string doc = buildDocument(name, source, options);
  // A failed assertion leaves only openSource; the calling test goes on unless it checks for the
  // failure.
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, rows), 0);
  drawPage();
}

std::vector<uint16_t> typedKeys(const std::string& text) {
  std::vector<uint16_t> keys;
  // The cast keeps bytes above 127 from turning negative.
  for (char c : text) keys.push_back(c == '\n' ? uint16_t(KEY_ENTER) : keyOf(uint8_t(c)));
  return keys;
}

std::string cp437Text(const std::string& utf8) {
  std::string out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    int used = decodeUtf8(p + i, utf8.size() - i, &cp);
    out += char(unicodeToCp437(cp));
    // Moves on by at least one byte, so malformed input can't stall the loop. The two bytes of "é"
    // become the single byte 0x82.
    i += size_t(used > 0 ? used : 1);
  }
  return out;
}
