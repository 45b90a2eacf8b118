// VRN_AUTH as a user meets it: the sealed programs of build/dist copied into temporary
// folders, damaged, removed, renamed, started from elsewhere and through links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "format/file_sum.h"
#include "platform/version.h"
#include "tests/support/process.h"
#include "tests/support/shell.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kDist = VRN_DIST_DIR;

std::string report(const char* vrn, const char* own, const char* doc) {
  return std::string("\nVarkelon " VRN_VERSION_TEXT " Integrity Checker\n") + "\nChecking VRN.EXE           " + vrn +
         "\nChecking VRN_AUTH.EXE      " + own + "\nChecking VRN_DOC.EXE       " + doc + "\n";
}

constexpr const char* kOk = "File unmodified.";
constexpr const char* kModified = "File modified !";
constexpr const char* kMissing = "File not found !";

void copyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
}

// A copy of the shipped package: the three programs.
void copyPackage(const TempDir& d) {
  for (const char* f : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"}) copyFile(kDist + "/" + f, d / f);
}

// Changes one byte of a file in place, at offset `at` (negative: from the end).
void flipByte(const std::string& path, int64_t at, uint8_t x = 0x01) {
  std::vector<uint8_t> v = readBytes(path);
  ASSERT_FALSE(v.empty()) << path;
  size_t i = at >= 0 ? size_t(at) : size_t(int64_t(v.size()) + at);
  ASSERT_LT(i, v.size());
  v[i] ^= x;
  writeBytes(path, v);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(Checker, ShippedPackageIsUnmodified) {
  RunResult r = runIn(kDist, {kDist + "/VRN_AUTH.EXE"});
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
      {"VRN.EXE", 0, kModified, kOk, kOk},
      {"VRN.EXE", 5000, kModified, kOk, kOk},
      {"VRN.EXE", -1, kModified, kOk, kOk},
      {"VRN_DOC.EXE", 100, kOk, kOk, kModified},
      {"VRN_DOC.EXE", -1, kOk, kOk, kModified},
      {"VRN_DOC.EXE", -3000, kOk, kOk, kModified},
      {"VRN_AUTH.EXE", 8, kOk, kModified, kOk},
      {"VRN_AUTH.EXE", -5, kOk, kModified, kOk},
      // The trailer: the checker's own expected sum, not part of the summed bytes.
      {"VRN_AUTH.EXE", -1, kOk, kModified, kOk},
      {"VRN_AUTH.EXE", -4, kOk, kModified, kOk},
  };
  for (const Case& c : cases) {
    TempDir d;
    copyPackage(d);
    flipByte(d / c.file, c.at, 0x80);
    RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
    EXPECT_EQ(r.out, report(c.vrn, c.own, c.doc)) << c.file << " at " << c.at;
    EXPECT_EQ(r.status, 1) << c.file << " at " << c.at;
  }
}

// Bytes added at the end or one taken away: a different sum, so modified.
TEST(Checker, ChangedLengthIsModified) {
  for (int extra : {1, 4, 60000}) {
    TempDir d;
    copyPackage(d);
    std::vector<uint8_t> v = readBytes(d / "VRN_DOC.EXE");
    v.resize(v.size() + size_t(extra), 0x41);
    writeBytes(d / "VRN_DOC.EXE", v);
    RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
    EXPECT_EQ(r.out, report(kOk, kOk, kModified)) << extra;
  }
  TempDir d;
  copyPackage(d);
  // A cut changes the sum unless the bytes cut off add nothing (each equal to its
  // mask), which one build in 256 meets with its last byte: cut the fewest that do not.
  std::vector<uint8_t> v = readBytes(d / "VRN.EXE");
  auto sumOf = [&v](size_t n) {
    FileSumState s;
    fileSumInit(&s);
    fileSumUpdate(&s, v.data(), n);
    return s.sum;
  };
  size_t cut = 1;
  while (cut < v.size() && sumOf(v.size() - cut) == sumOf(v.size())) cut++;
  v.resize(v.size() - cut);
  writeBytes(d / "VRN.EXE", v);
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kModified, kOk, kOk));
}

TEST(Checker, MissingAndEmptyFilesAreNotFound) {
  {
    TempDir d;
    copyFile(kDist + "/VRN_AUTH.EXE", d / "VRN_AUTH.EXE");
    RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
    EXPECT_EQ(r.out, report(kMissing, kOk, kMissing));
    EXPECT_EQ(r.status, 1);
  }
  {
    // An empty file sums to 0 and reads as not found.
    TempDir d;
    copyPackage(d);
    writeBytes(d / "VRN.EXE", {});
    EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kMissing, kOk, kOk));
  }
  {
    // Present but unreadable: not found (root reads everything, so skip the check there).
    TempDir d;
    copyPackage(d);
    chmod((d / "VRN_DOC.EXE").c_str(), 0);
    if (geteuid() != 0) {
      EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kOk, kOk, kMissing));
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
  RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
  EXPECT_EQ(r.out, report(kMissing, kOk, kMissing));
}

// DOS names know no case: vrn.exe is VRN.EXE.
TEST(Checker, PackageFilesFoundWhateverTheirCase) {
  TempDir d;
  copyPackage(d);
  fs::rename(d / "VRN.EXE", d / "vrn.exe");
  fs::rename(d / "VRN_DOC.EXE", d / "Vrn_Doc.Exe");
  RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
}

TEST(Checker, RenamesItselfWhenStartedUnderAnotherName) {
  TempDir d;
  copyPackage(d);
  fs::rename(d / "VRN_AUTH.EXE", d / "CHECK.EXE");
  RunResult r = runIn(d.path, {d / "CHECK.EXE"});
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_FALSE(exists(d / "CHECK.EXE"));
  // A long Linux name that an 8.3 cut would turn into VRN_AUTH.EXE is still another name.
  fs::rename(d / "VRN_AUTH.EXE", d / "VRN_AUTH_OLD.EXE");
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH_OLD.EXE"}).out, report(kOk, kOk, kOk));
  EXPECT_TRUE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_FALSE(exists(d / "VRN_AUTH_OLD.EXE"));
}

// The bare checker vrn-pkg seals from is no package's checker: started under its own
// name, beside a package or alone, it renames nothing.
TEST(Checker, BareCheckerKeepsItsName) {
  for (bool withPackage : {false, true}) {
    TempDir d;
    if (withPackage)
      for (const char* f : {"VRN.EXE", "VRN_DOC.EXE"}) copyFile(kDist + "/" + f, d / f);
    copyFile(kDist + "/vrn_auth.bare", d / "vrn_auth.bare");
    ASSERT_EQ(chmod((d / "vrn_auth.bare").c_str(), 0755), 0);
    RunResult r = runIn(d.path, {d / "vrn_auth.bare"});
    EXPECT_NE(r.out.find("Integrity Checker"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(d / "vrn_auth.bare")) << withPackage;
    EXPECT_FALSE(exists(d / "VRN_AUTH.EXE")) << withPackage;
  }
}

// A backslash in the real directory's name is part of that name, not a separator: the
// rename stays in the program's own directory.
TEST(Checker, RenameStaysInADirectoryWithABackslashInItsName) {
  TempDir d;
  fs::create_directories(d / "a/b");
  const std::string odd = d / "a\\b";
  fs::create_directory(odd);
  for (const char* f : {"VRN.EXE", "VRN_DOC.EXE"}) copyFile(kDist + "/" + f, odd + "/" + f);
  copyFile(kDist + "/VRN_AUTH.EXE", odd + "/CHECK.EXE");
  RunResult r = runIn(odd, {odd + "/CHECK.EXE"});
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_TRUE(exists(odd + "/VRN_AUTH.EXE"));
  EXPECT_FALSE(exists(d / "a/b/VRN_AUTH.EXE"));
}

// With a VRN_AUTH.EXE already there, the rename fails silently and that file, not the
// running one, is checked; nothing is replaced.
TEST(Checker, ExistingStandardNameIsNeverReplaced) {
  TempDir d;
  copyPackage(d);
  copyFile(d / "VRN_AUTH.EXE", d / "CHECK.EXE");
  flipByte(d / "VRN_AUTH.EXE", 200);
  std::vector<uint8_t> before = readBytes(d / "VRN_AUTH.EXE");
  RunResult r = runIn(d.path, {d / "CHECK.EXE"});
  EXPECT_EQ(r.out, report(kOk, kModified, kOk));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(exists(d / "CHECK.EXE"));
  EXPECT_EQ(readBytes(d / "VRN_AUTH.EXE"), before);

  // The same when the existing name differs only in case.
  TempDir e;
  copyPackage(e);
  fs::rename(e / "VRN_AUTH.EXE", e / "vrn_auth.exe");
  copyFile(e / "vrn_auth.exe", e / "CHECK.EXE");
  EXPECT_EQ(runIn(e.path, {e / "CHECK.EXE"}).out, report(kOk, kOk, kOk));
  EXPECT_TRUE(exists(e / "CHECK.EXE"));
  EXPECT_TRUE(exists(e / "vrn_auth.exe"));
  EXPECT_FALSE(exists(e / "VRN_AUTH.EXE"));

  // Something that cannot be opened as a file under the standard name: the own line
  // gets only "File not found !".
  TempDir f;
  copyPackage(f);
  fs::rename(f / "VRN_AUTH.EXE", f / "CHECK.EXE");
  ASSERT_EQ(mkdir((f / "VRN_AUTH.EXE").c_str(), 0755), 0);
  EXPECT_EQ(runIn(f.path, {f / "CHECK.EXE"}).out, report(kOk, kMissing, kOk));
  EXPECT_TRUE(exists(f / "CHECK.EXE"));
}

// VRN.EXE and VRN_DOC.EXE come from the current directory, the checker from its own.
TEST(Checker, StartedFromAnotherDirectory) {
  TempDir pkg, here;
  copyPackage(pkg);
  EXPECT_EQ(runIn(here.path, {pkg / "VRN_AUTH.EXE"}).out, report(kMissing, kOk, kMissing));
  copyFile(kDist + "/VRN.EXE", here / "VRN.EXE");
  copyFile(kDist + "/VRN_DOC.EXE", here / "VRN_DOC.EXE");
  flipByte(here / "VRN_DOC.EXE", 10);
  RunResult r = runIn(here.path, {pkg / "VRN_AUTH.EXE"});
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
  RunResult r = runIn(pkg.path, {bin / "vrn_auth"});
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(exists(bin / "vrn_auth"));
  EXPECT_FALSE(exists(bin / "VRN_AUTH.EXE"));
}

// On a terminal the cursor is hidden from the banner to the end and shown again.
TEST(Checker, HidesCursorOnTerminalOnly) {
  RunResult t = runInTerminal(kDist, kDist + "/VRN_AUTH.EXE", "");
  EXPECT_EQ(t.status, 0);
  size_t hide = t.out.find("\x1b[?25l"), banner = t.out.find("Integrity Checker"),
         last = t.out.find("VRN_DOC.EXE       File unmodified."), show = t.out.rfind("\x1b[?25h");
  ASSERT_NE(hide, std::string::npos) << t.out;
  ASSERT_NE(show, std::string::npos) << t.out;
  EXPECT_LT(hide, banner);
  EXPECT_LT(last, show);
  // Through a pipe: not one escape sequence.
  EXPECT_EQ(runIn(kDist, {kDist + "/VRN_AUTH.EXE"}).out.find('\x1b'), std::string::npos);
}

// Ctrl+C while a long file is summed: the program ends by the signal, and the cursor is
// shown again on its way out.
TEST(Checker, InterruptedWhileSummingShowsTheCursor) {
  TempDir d;
  copyPackage(d);
  // A sparse file long enough to take seconds to sum.
  int fd = open((d / "VRN_DOC.EXE").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(64) << 30), 0);
  close(fd);
  RunResult t = runInTerminal(d.path, d / "VRN_AUTH.EXE", "\x03");
  EXPECT_EQ(t.status, -1) << "the sum was not interrupted: " << t.out;
  size_t at = t.out.find("Checking VRN_DOC.EXE");
  ASSERT_NE(at, std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("File", at), std::string::npos) << "no verdict after the interrupt";
  EXPECT_NE(t.out.find("\x1b[?25h", at), std::string::npos) << t.out;
}

// A tmux server of this test's own, with an interactive shell that has job control.
struct TmuxShell {
  TmuxSession session{100, 20, "bash --norc --noprofile", "vrn-checker"};
  bool ok = session.ok();
  // tmux with these arguments, each a word of its own.
  RunResult tmux(const std::vector<std::string>& args) {
    std::string words;
    for (const std::string& a : args) words += " " + shellQuote(a);
    RunResult r;
    r.status = session.run(words, &r.out);
    return r;
  }
  std::string screen() { return tmux({"capture-pane", "-p"}).out; }
  std::string cursorFlag() { return tmux({"display", "-p", "#{cursor_flag}"}).out; }
  // Polls until pred holds, for at most 10 s.
  template <class Pred>
  bool waitFor(Pred pred) {
    for (int i = 0; i < 200; i++) {
      if (pred()) return true;
      usleep(50 * 1000);
    }
    return false;
  }
};

// Ctrl+Z in a real shell: the stopped job leaves the cursor visible, fg hides it
// again, and Ctrl+C ends the run with the cursor shown.
TEST(Checker, SuspendAndResumeInAShell) {
  TmuxShell t;
  VRN_REQUIRE(t.ok, "tmux is not available");
  TempDir d;
  copyPackage(d);
  int fd = open((d / "VRN_DOC.EXE").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(256) << 30), 0);
  close(fd);
  t.tmux({"send-keys", "cd '" + d.path + "' && ./VRN_AUTH.EXE", "Enter"});
  ASSERT_TRUE(t.waitFor([&] { return t.screen().find("Checking VRN_DOC.EXE") != std::string::npos; })) << t.screen();
  EXPECT_TRUE(t.waitFor([&] { return t.cursorFlag() == "0\n"; }));
  t.tmux({"send-keys", "C-z"});
  ASSERT_TRUE(t.waitFor([&] { return t.screen().find("Stopped") != std::string::npos; })) << t.screen();
  EXPECT_TRUE(t.waitFor([&] { return t.cursorFlag() == "1\n"; }));
  t.tmux({"send-keys", "fg", "Enter"});
  EXPECT_TRUE(t.waitFor([&] { return t.cursorFlag() == "0\n"; }));
  t.tmux({"send-keys", "C-c"});
  EXPECT_TRUE(t.waitFor([&] { return t.cursorFlag() == "1\n"; }));
  EXPECT_EQ(t.screen().find("File", t.screen().find("Checking VRN_DOC.EXE")), std::string::npos);
}

// Runs the shipped checker with its data segment limited to `bytes`.
RunResult runWithDataLimit(size_t bytes) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(kDist.c_str()) != 0) _exit(126);
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    struct rlimit rl = {bytes, bytes};
    setrlimit(RLIMIT_DATA, &rl);
    execl((kDist + "/VRN_AUTH.EXE").c_str(), "VRN_AUTH.EXE", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  return collectFrom(pipefd[0], pid);
}

// Short of memory for its buffer, the checker says so before the banner and checks
// nothing. Somewhere between "too little to load at all" and "enough" lies a limit
// where only the buffer fails; every limit gives one of the three outcomes.
TEST(Checker, NoMemoryForTheBuffer) {
  if (kVrnSanitized) GTEST_SKIP() << "a data limit stops a sanitized program before it starts";
  const std::string noMemory = "\nNot enough conventional memory to allocate buffer.\n";
  int refused = 0, full = 0;
  for (size_t kb = 64; kb <= 2048; kb += 8) {
    RunResult r = runWithDataLimit(kb * 1024);
    if (r.out == noMemory) {
      EXPECT_EQ(r.status, 1);
      refused++;
    } else if (r.out.rfind("\nVarkelon", 0) == 0) {
      EXPECT_EQ(r.out, report(kOk, kOk, kOk)) << kb << " KiB";
      full++;
    } else {
      // Too little for the loader itself: nothing of ours was printed.
      EXPECT_EQ(r.out.find("Checking"), std::string::npos) << kb << " KiB: " << r.out;
      EXPECT_EQ(r.out.find("Not enough"), std::string::npos) << kb << " KiB: " << r.out;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(full, 0);
}

// ---- vrn-pkg auth ---------------------------------------------------------

const std::string kPkg = kDist + "/vrn-pkg";

void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(PkgAuth, MatchesPublishersOwnDocument) {
  TempDir d;
  writeText(d / "mine.txt", "{index Hello}Hello, reader.\nA second line.\n");
  RunResult doc = runIn(d.path, {kPkg, "doc", "--out", d / "VRN_DOC.EXE", "--title", "Mine", d / "mine.txt"});
  ASSERT_EQ(doc.status, 0);
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  // The shipped checker belongs to the shipped manual, not to this document.
  copyFile(kDist + "/VRN_AUTH.EXE", d / "VRN_AUTH.EXE");
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kOk, kOk, kModified));
  // One more command makes the matching one (replacing the old checker).
  RunResult auth = runIn(d.path, {kPkg, "auth", d.path});
  ASSERT_EQ(auth.status, 0);
  RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
  EXPECT_EQ(r.out, report(kOk, kOk, kOk));
  EXPECT_EQ(r.status, 0);
  // And it catches a change in that document.
  flipByte(d / "VRN_DOC.EXE", -2);
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kOk, kOk, kModified));
}

// A file whose sum happens to be 0 reads as not found, even when it is the one the
// checker was made for; vrn-pkg auth says so. The single byte 0x1B meets the first
// mask (0x1B) and adds 0.
TEST(PkgAuth, FileThatSumsToZero) {
  TempDir d;
  writeBytes(d / "VRN.EXE", {0x1B});
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  RunResult auth = runIn(d.path, {kPkg, "auth", d.path}, true);
  ASSERT_EQ(auth.status, 0) << auth.out;
  EXPECT_NE(auth.out.find("sums to 0"), std::string::npos) << auth.out;
  RunResult r = runIn(d.path, {d / "VRN_AUTH.EXE"});
  EXPECT_EQ(r.out, report(kMissing, kOk, kOk));
  EXPECT_EQ(r.status, 1);
}

// The package files are found whatever their case, as the checker finds them.
TEST(PkgAuth, FindsPackageFilesWhateverTheirCase) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "vrn.exe");
  copyFile(kDist + "/VRN_DOC.EXE", d / "Vrn_Doc.exe");
  ASSERT_EQ(runIn(d.path, {kPkg, "auth", d.path}).status, 0);
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kOk, kOk, kOk));
}

// The build's own checker is exactly what vrn-pkg auth makes for the dist folder.
TEST(PkgAuth, ReproducesTheShippedChecker) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  ASSERT_EQ(runIn(d.path, {kPkg, "auth", d.path + "/"}).status, 0);
  EXPECT_EQ(readBytes(d / "VRN_AUTH.EXE"), readBytes(kDist + "/VRN_AUTH.EXE"));
  struct stat st;
  ASSERT_EQ(stat((d / "VRN_AUTH.EXE").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(PkgAuth, RefusesIncompletePackageAndBadArguments) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  EXPECT_EQ(runIn(d.path, {kPkg, "auth", d.path}).status, 1);  // no VRN_DOC.EXE
  writeBytes(d / "VRN_DOC.EXE", {});
  EXPECT_EQ(runIn(d.path, {kPkg, "auth", d.path}).status, 1);  // empty
  EXPECT_FALSE(exists(d / "VRN_AUTH.EXE"));
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  // Not a checker: no seal record to patch, or a viewer's record with its document.
  writeText(d / "notes.txt", "not a program\n");
  EXPECT_EQ(runIn(d.path, {kPkg, "auth", "--checker", d / "notes.txt", d.path}).status, 1);
  EXPECT_EQ(runIn(d.path, {kPkg, "auth", "--checker", d / "VRN_DOC.EXE", d.path}).status, 1);
  EXPECT_FALSE(exists(d / "VRN_AUTH.EXE"));
  EXPECT_EQ(runIn(d.path, {kPkg, "auth"}).status, 2);
  EXPECT_EQ(runIn(d.path, {kPkg, "auth", d.path, "extra"}).status, 2);
  // Nothing half-written is left behind.
  for (const auto& e : fs::directory_iterator(d.path))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Every other program of the package carries a seal record too; patched as a checker it
// would print no verdicts at all. Each is refused with one message and no file is written.
TEST(PkgAuth, OnlyABareCheckerIsTakenAsTheChecker) {
  TempDir d;
  copyFile(kDist + "/VRN.EXE", d / "VRN.EXE");
  copyFile(kDist + "/VRN_DOC.EXE", d / "VRN_DOC.EXE");
  writeText(d / "notes.txt", "Integrity Checker\n");  // the banner, but no program
  const std::string others[] = {kDist + "/VRN.EXE", kDist + "/vrn_doc.bare", kDist + "/VRN_DOC.EXE", kDist + "/vrn-pkg",
                                d / "notes.txt"};
  for (const std::string& other : others) {
    RunResult r = runIn(d.path, {kPkg, "auth", "--checker", other, d.path}, true);
    EXPECT_EQ(r.status, 1) << other;
    EXPECT_NE(r.out.find(other + ": not a bare checker"), std::string::npos) << other << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << other << ": " << r.out;
    EXPECT_FALSE(exists(d / "VRN_AUTH.EXE")) << other;
  }
  // The bare checker named outright is taken, and works.
  ASSERT_EQ(runIn(d.path, {kPkg, "auth", "--checker", kDist + "/vrn_auth.bare", d.path}).status, 0);
  EXPECT_EQ(runIn(d.path, {d / "VRN_AUTH.EXE"}).out, report(kOk, kOk, kOk));
}

}  // namespace
