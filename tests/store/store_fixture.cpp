/*
 * Builds sealed documents with the real packager and opens them in the viewer's reader inside the
 * test process. buildDocument writes the source into a temporary folder and runs vrn-pkg through
 * runPkg and runProgram, which collects status and output. openDocument then points the reader at
 * the resulting file. It works on the globals gViewer, gDocument and gSealRecord, so one document
 * is open at a time and opening another replaces it. The text of a dump goes through parseDump
 * before dumpValue can look up a name.
 */
#include "tests/store/store_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/le.h"
#include "console/seal.h"
#include "docformat/byte_scan.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

std::string pkgPath(void) { return std::string(VRN_DIST_DIR) + "/vrn-pkg"; }
std::string probePath(void) { return VRN_DOC_PROBE; }

namespace {

void drain(int fd, std::string* into) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    into->append(buf, size_t(n));
  }
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& argv, const std::string* input) {
  RunResult r{-1, "", ""};
  TempDir tmp;
  // Output goes to files rather than pipes, so a child that writes a lot cannot block while the
  // parent sits in waitpid.
  std::string outPath = tmp.file("out"), errPath = tmp.file("err"), inPath = tmp.file("in");
  if (input) writeFile(inPath, *input);
  pid_t pid = fork();
  if (pid == 0) {
    // No controlling terminal: a program that asks on one fails here as in CI.
    setsid();
    int in = open(input ? inPath.c_str() : "/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path to the program. It returns only on
    // failure.
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // process. A program that could not be started is reported as status 127.
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by signal 11 gives 139, so a crash can't pass for a status of 0.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // Both files must be read before the return, as tmp removes its folder when it goes out of
  // scope.
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

RunResult runPkg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{pkgPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/vrn_store_XXXXXX";
  path = mkdtemp(tmpl);
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), std::streamsize(data.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string buildDocument(const TempDir& dir, const std::string& source, const std::vector<std::string>& args,
                          bool raw) {
  std::string src = dir.file(raw ? "source.bin" : "source.txt");
  std::string out = dir.file("VRN_DOC.EXE");
  writeFile(src, source);
  std::vector<std::string> all{"doc", "--viewer", probePath(), "--out", out};
  if (raw) all.push_back("--raw");
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(src);
  RunResult r = runPkg(all);
  // This records a failure but does not stop the test, so the path is returned even if no file was
  // made.
  EXPECT_EQ(r.status, 0) << r.err;
  return out;
}

int openDocument(const std::string& path, int16_t screenRows) {
  std::string image = readFile(path);
  int64_t rec = findSealRecord(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  EXPECT_GE(rec, 0);
  // Clears what an earlier document left behind, so it has to come before the calls that fill
  // gViewer.
  memset(&gViewer, 0, sizeof gViewer);
  snprintf(gDocument.path, sizeof gDocument.path, "%s", path.c_str());
  // The document offset is a little-endian number 16 bytes into the seal record. Without a record
  // it becomes 0 and the reading goes on, with the failure already noted.
  gSealRecord.documentOffset = rec >= 0 ? readLe32(reinterpret_cast<const uint8_t*>(image.data()) + rec + 16) : 0;
  gDocument.documentOffset = gSealRecord.documentOffset;
  int result = readDocumentHeader();
  locateText();
  takeDocumentHeader();
  // The first window is not filled here; a test that needs it calls fillFirstWindow afterwards,
  // when the rows are set.
  gViewer.screenRows = screenRows;
  return result;
}

std::vector<std::pair<std::string, std::string>> parseDump(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> d;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // The first ": " splits the line, so a value may contain the same characters: "title: a: b"
    // gives "title" and "a: b".
    size_t c = line.find(": ");
    if (c == std::string::npos) {
      size_t c2 = line.find(':');
      // A line that ends in its first colon is a name with an empty value. Other lines without ":
      // " are dropped.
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
  // The marker ends up in the failed comparison, which then names the entry that was not there.
  return "<missing " + name + ">";
}
