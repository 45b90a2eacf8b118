/*
 * Runs vrn-pkg to build documents around the probe, then loads a built file into the viewer's
 * global state without starting the viewer. Tests can so compare what the packer wrote, as parsed
 * from its dump, with what the reader finds. Since that state is shared by the process, opening a
 * document replaces the one before it.
 */
#include "tests/support/pkg_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "format/byte_scan.h"
#include "format/le.h"
#include "format/seal.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

std::string pkgPath(void) { return std::string(VRN_DIST_DIR) + "/vrn-pkg"; }
std::string probePath(void) { return VRN_DOC_PROBE; }

RunResult runPkg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{pkgPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

std::string buildProbeDocument(const TempDir& dir, const std::string& source, const std::vector<std::string>& args,
                               bool raw) {
  std::string src = dir / (raw ? "source.bin" : "source.txt");
  std::string out = dir / "VRN_DOC.EXE";
  writeFile(src, source);
  std::vector<std::string> all{"doc", "--viewer", probePath(), "--out", out};
  if (raw) all.push_back("--raw");
  // The options go before the source path, which stays the last argument.
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(src);
  RunResult r = runPkg(all);
  // The path is returned even after a failed build. File names are fixed, so a second build in the
  // same dir replaces the first.
  EXPECT_EQ(r.status, 0) << r.err;
  return out;
}

int openDocument(const std::string& path, int16_t screenRows) {
  std::string image = readFile(path);
  int64_t rec = findSealRecord(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  EXPECT_GE(rec, 0);
  // Cleared before the header is read, and screenRows is set only after that, or this would wipe
  // it.
  memset(&gViewer, 0, sizeof gViewer);
  snprintf(gDocument.path, sizeof gDocument.path, "%s", path.c_str());
  gSealRecord.documentOffset =
      rec >= 0 ? readLe32(reinterpret_cast<const uint8_t*>(image.data()) + rec + offsetof(SealRecord, documentOffset))
               : 0;
  gDocument.documentOffset = gSealRecord.documentOffset;
  // The result is kept while the later steps run, so the caller gets the header's own status.
  int result = readDocumentHeader();
  locateText();
  takeDocumentHeader();
  gViewer.screenRows = screenRows;
  return result;
}

std::vector<std::pair<std::string, std::string>> parseDump(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> d;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first ": " only, so "a: b: c" gives "a" and "b: c". A line whose first colon
    // ends it gives an empty value; other lines are dropped.
    size_t c = line.find(": ");
    if (c == std::string::npos) {
      size_t c2 = line.find(':');
      if (c2 != std::string::npos && c2 + 1 == line.size()) d.emplace_back(line.substr(0, c2), "");
      continue;
    }
    d.emplace_back(line.substr(0, c), line.substr(c + 2));
  }
  return d;
}

std::string dumpValue(const std::vector<std::pair<std::string, std::string>>& d, const std::string& name) {
  for (auto& p : d)
    if (p.first == name) return p.second;
  // When a name repeats, its first value wins. A missing one yields a text that names it, which
  // then shows in the failed comparison.
  return "<missing " + name + ">";
}
