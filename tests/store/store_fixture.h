// Helpers for the document block tests: running vrn-pkg and the probe, temporary
// folders, and pointing the viewer's reader at a built file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int status;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs a program with arguments (no shell), stdin from /dev/null or `input`.
RunResult runProgram(const std::vector<std::string>& argv, const std::string* input = nullptr);
// vrn-pkg with these arguments.
RunResult runPkg(const std::vector<std::string>& args);

std::string pkgPath(void);
std::string probePath(void);

// A fresh temporary folder, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Names in a folder (without . and ..), sorted.
std::vector<std::string> listDir(const std::string& path);

// vrn-pkg doc --viewer PROBE --out OUT [args] SOURCE; fails the test on a non-zero status.
std::string buildDocument(const TempDir& dir, const std::string& source, const std::vector<std::string>& args,
                          bool raw = false);
// Points the reader's record and gSealRecord.documentOffset at a built document, reads the
// header and sets textStart as the start-up does. Returns readDocumentHeader's result.
int openDocument(const std::string& path, int16_t screenRows = 25);

// "name: value" lines of vrn-pkg dump, as a multimap-like list.
std::vector<std::pair<std::string, std::string>> parseDump(const std::string& out);
std::string dumpValue(const std::vector<std::pair<std::string, std::string>>& d, const std::string& name);
