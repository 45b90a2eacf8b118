// VRN_AUTH as a user meets it: the sealed programs of build/dist copied into temporary
// folders, damaged, removed, renamed, started from elsewhere and through links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kDist = VRN_DIST_DIR;

struct RunResult {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
};

// Runs program in cwd with stdin from /dev/null, collecting standard output.
RunResult runIn(const std::string& cwd, const std::string& program, const std::vector<std::string>& args = {}) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(pipefd[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  RunResult r{-1, ""};
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  close(pipefd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

std::string report(const char* vrn, const char* own, const char* doc) {
  return std::string("\nVarkelon 1.4 Integrity Checker\n") + "\nChecking VRN.EXE           " + vrn +
         "\nChecking VRN_AUTH.EXE      " + own + "\nChecking VRN_DOC.EXE       " + doc + "\n";
}

constexpr const char* kOk = "File unmodified.";
constexpr const char* kModified = "File modified !";
constexpr const char* kMissing = "File not found !";

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/vrn-checker-XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void copyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
}

// A copy of the shipped package: the three programs.
void copyPackage(const TempDir& d) {
  for (const char* f : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"}) copyFile(kDist + "/" + f, d / f);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> v;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return v;
  uint8_t buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) v.insert(v.end(), buf, buf + n);
  close(fd);
  return v;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
  close(fd);
}

// Changes one byte of a file in place, at offset `at` (negative: from the end).
void flipByte(const std::string& path, int64_t at, uint8_t x = 0x01) {
  std::vector<uint8_t> v = readFile(path);
  ASSERT_FALSE(v.empty()) << path;
  size_t i = at >= 0 ? size_t(at) : size_t(int64_t(v.size()) + at);
  ASSERT_LT(i, v.size());
  v[i] ^= x;
  writeFile(path, v);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(Checker, ShippedPackageIsUnmodified) {
  RunResult r = runIn(kDist, kDist + "/VRN_AUTH.EXE");
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
}

// One changed byte anywhere in any of the three files: that file's line, and only that
// one, says modified; the exit status says failure.
TEST(Checker, ChangedByteInEachFile) {
  struct Case {
    const char* file;
    int64_t at;
    const char* vrn;
    const char* own;
    const char* doc;
  } cases[] = {
      {"VRN.EXE", 0, kModified, kOk, kOk},        {"VRN.EXE", 5000, kModified, kOk, kOk},
      {"VRN.EXE", -1, kModified, kOk, kOk},       {"VRN_DOC.EXE", 100, kOk, kOk, kModified},
      {"VRN_DOC.EXE", -1, kOk, kOk, kModified},   {"VRN_DOC.EXE", -3000, kOk, kOk, kModified},
      {"VRN_AUTH.EXE", 8, kOk, kModified, kOk},   {"VRN_AUTH.EXE", -5, kOk, kModified, kOk},
      // The trailer: the checker's own expected sum, not part of the summed bytes.
      {"VRN_AUTH.EXE", -1, kOk, kModified, kOk},  {"VRN_AUTH.EXE", -4, kOk, kModified, kOk},
  };
  for (const Case& c : cases) {
    TempDir d;
    copyPackage(d);
    flipByte(d / c.file, c.at, 0x80);
    RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
    EXPECT_EQ(r.out, report(c.vrn, c.own, c.doc)) << c.file << " at " << c.at;
    EXPECT_EQ(r.status, 1) << c.file << " at " << c.at;
  }
}

// A change that keeps the length but moves bytes around is still a different sum in
// general; a changed length always counts as modified.
TEST(Checker, ChangedLengthIsModified) {
  for (int extra : {1, 4, 60000}) {
    TempDir d;
    copyPackage(d);
    std::vector<uint8_t> v = readFile(d / "VRN_DOC.EXE");
    v.resize(v.size() + size_t(extra), 0x41);
    writeFile(d / "VRN_DOC.EXE", v);
    RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
    EXPECT_EQ(r.out, report(kOk, kOk, kModified)) << extra;
  }
  TempDir d;
  copyPackage(d);
  std::vector<uint8_t> v = readFile(d / "VRN.EXE");
  v.pop_back();
  writeFile(d / "VRN.EXE", v);
  EXPECT_EQ(runIn(d.path, d / "VRN_AUTH.EXE").out, report(kModified, kOk, kOk));
}

TEST(Checker, MissingAndEmptyFilesAreNotFound) {
  {
    TempDir d;
    copyFile(kDist + "/VRN_AUTH.EXE", d / "VRN_AUTH.EXE");
    RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
    EXPECT_EQ(r.out, report(kMissing, kOk, kMissing));
    EXPECT_EQ(r.status, 1);
  }
  {
    // An empty file sums to 0 and reads as not found.
    TempDir d;
    copyPackage(d);
    writeFile(d / "VRN.EXE", {});
    EXPECT_EQ(runIn(d.path, d / "VRN_AUTH.EXE").out, report(kMissing, kOk, kOk));
  }
  {
    // Present but unreadable: not found (root reads everything, so skip the check there).
    TempDir d;
    copyPackage(d);
    chmod((d / "VRN_DOC.EXE").c_str(), 0);
    if (geteuid() != 0) {
      EXPECT_EQ(runIn(d.path, d / "VRN_AUTH.EXE").out, report(kOk, kOk, kMissing));
    }
  }
}

// Names that are not regular files must neither hang the checker nor be summed.
TEST(Checker, NonRegularFilesAreNotFound) {
  TempDir d;
  copyPackage(d);
  fs::remove(d / "VRN.EXE");
  fs::remove(d / "VRN_DOC.EXE");
  ASSERT_EQ(mkfifo((d / "VRN.EXE").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((d / "VRN_DOC.EXE").c_str(), 0755), 0);
  RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
  EXPECT_EQ(r.out, report(kMissing, kOk, kMissing));
}

// DOS names know no case: vrn.exe is VRN.EXE.
TEST(Checker, PackageFilesFoundWhateverTheirCase) {
  TempDir d;
  copyPackage(d);
  fs::rename(d / "VRN.EXE", d / "vrn.exe");
  fs::rename(d / "VRN_DOC.EXE", d / "Vrn_Doc.Exe");
  RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
}

TEST(Checker, RenamesItselfWhenStartedUnderAnotherName) {
  TempDir d;
  copyPackage(d);
  fs::rename(d / "VRN_AUTH.EXE", d / "CHECK.EXE");
  RunResult r = runIn(d.path, d / "CHECK.EXE");
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_FALSE(exists(d / "CHECK.EXE"));
  // A long Linux name that an 8.3 cut would turn into VRN_AUTH.EXE is still another name.
  fs::rename(d / "VRN_AUTH.EXE", d / "VRN_AUTH_OLD.EXE");
  EXPECT_EQ(runIn(d.path, d / "VRN_AUTH_OLD.EXE").out, report(kOk, kOk, kOk));
  EXPECT_TRUE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_FALSE(exists(d / "VRN_AUTH_OLD.EXE"));
}

// With a VRN_AUTH.EXE already there, the rename fails silently and that file, not the
// running one, is checked; nothing is replaced.
TEST(Checker, ExistingStandardNameIsNeverReplaced) {
  TempDir d;
  copyPackage(d);
  copyFile(d / "VRN_AUTH.EXE", d / "CHECK.EXE");
  flipByte(d / "VRN_AUTH.EXE", 200);
  std::vector<uint8_t> before = readFile(d / "VRN_AUTH.EXE");
  RunResult r = runIn(d.path, d / "CHECK.EXE");
  EXPECT_EQ(r.out, report(kOk, kModified, kOk));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(exists(d / "CHECK.EXE"));
  EXPECT_EQ(readFile(d / "VRN_AUTH.EXE"), before);

  // The same when the existing name differs only in case.
  TempDir e;
  copyPackage(e);
  fs::rename(e / "VRN_AUTH.EXE", e / "vrn_auth.exe");
  copyFile(e / "vrn_auth.exe", e / "CHECK.EXE");
  EXPECT_EQ(runIn(e.path, e / "CHECK.EXE").out, report(kOk, kOk, kOk));
  EXPECT_TRUE(exists(e / "CHECK.EXE"));
  EXPECT_TRUE(exists(e / "vrn_auth.exe"));
  EXPECT_FALSE(exists(e / "VRN_AUTH.EXE"));

  // Something that cannot be opened as a file under the standard name: the own line
  // gets only "File not found !".
  TempDir f;
  copyPackage(f);
  fs::rename(f / "VRN_AUTH.EXE", f / "CHECK.EXE");
  ASSERT_EQ(mkdir((f / "VRN_AUTH.EXE").c_str(), 0755), 0);
  EXPECT_EQ(runIn(f.path, f / "CHECK.EXE").out, report(kOk, kMissing, kOk));
  EXPECT_TRUE(exists(f / "CHECK.EXE"));
}

// VRN.EXE and VRN_DOC.EXE come from the current directory, the checker from its own.
TEST(Checker, StartedFromAnotherDirectory) {
  TempDir pkg, here;
  copyPackage(pkg);
  EXPECT_EQ(runIn(here.path, pkg / "VRN_AUTH.EXE").out, report(kMissing, kOk, kMissing));
  copyFile(kDist + "/VRN.EXE", here / "VRN.EXE");
  copyFile(kDist + "/VRN_DOC.EXE", here / "VRN_DOC.EXE");
  flipByte(here / "VRN_DOC.EXE", 10);
  RunResult r = runIn(here.path, pkg / "VRN_AUTH.EXE");
  EXPECT_EQ(r.out, report(kOk, kOk, kModified));
  EXPECT_EQ(r.status, 1);
  // Its own file is found in its folder, not in the current one.
  EXPECT_FALSE(exists(here / "VRN_AUTH.EXE"));
}

// A link is not the program file: the real file is checked, and nothing is renamed.
TEST(Checker, StartedThroughSymbolicLink) {
  TempDir pkg, bin;
  copyPackage(pkg);
  ASSERT_EQ(symlink((pkg / "VRN_AUTH.EXE").c_str(), (bin / "vrn_auth").c_str()), 0);
  RunResult r = runIn(pkg.path, bin / "vrn_auth");
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(bin / "vrn_auth"));
  EXPECT_FALSE(exists(bin / "VRN_AUTH.EXE"));
}

// ---- vrn-pkg auth ---------------------------------------------------------

const std::string kPkg = kDist + "/vrn-pkg";

void writeText(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(PkgAuth, MatchesPublishersOwnDocument) {
  TempDir d;
  writeText(d / "mine.txt", "{index Hello}Hello, reader.\nA second line.\n");
  RunResult doc = runIn(d.path, kPkg, {"doc", "--out", d / "VRN_DOC.EXE", "--title", "Mine", d / "mine.txt"});
  ASSERT_EQ(doc.status, 0);
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  // The shipped checker belongs to the shipped manual, not to this document.
  copyFile(kDist + "/VRN_AUTH.EXE", d / "VRN_AUTH.EXE");
  EXPECT_EQ(runIn(d.path, d / "VRN_AUTH.EXE").out, report(kOk, kOk, kModified));
  // One more command makes the matching one (replacing the old checker).
  RunResult auth = runIn(d.path, kPkg, {"auth", d.path});
  ASSERT_EQ(auth.status, 0);
  RunResult r = runIn(d.path, d / "VRN_AUTH.EXE");
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  // And it catches a change in that document.
  flipByte(d / "VRN_DOC.EXE", -2);
  EXPECT_EQ(runIn(d.path, d / "VRN_AUTH.EXE").out, report(kOk, kOk, kModified));
}

// The build's own checker is exactly what vrn-pkg auth makes for the dist folder.
TEST(PkgAuth, ReproducesTheShippedChecker) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  ASSERT_EQ(runIn(d.path, kPkg, {"auth", d.path + "/"}).status, 0);
  EXPECT_EQ(readFile(d / "VRN_AUTH.EXE"), readFile(kDist + "/VRN_AUTH.EXE"));
  struct stat st;
  ASSERT_EQ(stat((d / "VRN_AUTH.EXE").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(PkgAuth, RefusesIncompletePackageAndBadArguments) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  EXPECT_EQ(runIn(d.path, kPkg, {"auth", d.path}).status, 1);  // no VRN_DOC.EXE
  writeFile(d / "VRN_DOC.EXE", {});
  EXPECT_EQ(runIn(d.path, kPkg, {"auth", d.path}).status, 1);  // empty
  EXPECT_FALSE(exists(d / "VRN_AUTH.EXE"));
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  // Not a checker: no seal record to patch, or a viewer's record with its document.
  writeText(d / "notes.txt", "not a program\n");
  EXPECT_EQ(runIn(d.path, kPkg, {"auth", "--checker", d / "notes.txt", d.path}).status, 1);
  EXPECT_EQ(runIn(d.path, kPkg, {"auth", "--checker", d / "VRN_DOC.EXE", d.path}).status, 1);
  EXPECT_FALSE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_EQ(runIn(d.path, kPkg, {"auth"}).status, 2);
  EXPECT_EQ(runIn(d.path, kPkg, {"auth", d.path, "extra"}).status, 2);
  // Nothing half-written is left behind.
  for (const auto& e : fs::directory_iterator(d.path))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
