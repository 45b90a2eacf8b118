// make install as a user would run it: the package copied into a temporary PREFIX and
// every program started through its link in PREFIX/bin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Installs the build once into a temporary prefix, then compares the copied files with kDist,
// inspects the links and starts programs through them. The suite shares the prefix and the
// installer's result through static pointers, and SetUp stops a test early if the installation
// failed. Plain programs go through run, which collects their output from a pipe; the viewer needs
// a terminal and goes through runInTerminal. The test that generates a package file does so in a
// second Prefix, leaving the shared one alone.
const std::string kDist = VRN_DIST_DIR;

struct Result {
  int status;
  std::string out;
};

// No shell and no PATH search: cmd[0] must be the path of the program. Standard output and
// standard error share one pipe, so out holds both in the order written.
Result run(const std::string& cwd, const std::vector<std::string>& cmd) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // test process. The caller sees 126 for a failed chdir and 127 for a failed exec.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    // A program that asks a question gets end of file instead of waiting for an answer.
    dup2(null, STDIN_FILENO);
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    std::vector<char*> argv;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end open, the read loop below would not see end of file.
  close(pipefd[1]);
  Result r{-1, ""};
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  close(pipefd[0]);
  int st = 0;
  // Waiting comes after reading: a child that fills the pipe blocks until someone reads, and
  // waiting first would then hang both.
  waitpid(pid, &st, 0);
  // A child ended by a signal leaves status at -1.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// A file that cannot be opened reads as empty, so a comparison needs a separate check that one
// side has content.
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

// Starts program in a pseudo-terminal of 80 x 25, sends keys once it has drawn, and
// returns its exit status and everything it wrote.
Result runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys) {
  // Rows come first, then columns.
  struct winsize ws = {25, 80, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Result r{-1, ""};
  bool sent = false;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // The 200 ms limit serves twice: a timeout after some output means drawing has paused, and it
    // lets the loop reach the deadline check even when the program is silent.
    int ready = poll(&p, 1, 200);
    if (ready > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program has gone: EIO on the master
      r.out.append(buf, size_t(n));
    } else if (!sent && !r.out.empty()) {
      // Quiet after drawing: the first page is up.
      if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) break;
      sent = true;
    }
    // The limit covers the whole run, not just the wait for keys. A program killed here did not
    // exit by itself, so status stays -1.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// Owns its directory: the destructor deletes the tree, so a copy would delete it under the
// original.
struct Prefix {
  std::string path;
  Prefix() {
    // An array, not a pointer to the literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/vrn-install-XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "";
  }
  ~Prefix() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The prefix must exist first, as its path is part of the install command.
    prefix_ = new Prefix;
    install_ = new Result(run("/", {VRN_CMAKE_COMMAND, "--install", VRN_BUILD_DIR, "--prefix", prefix_->path}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // A fatal failure in SetUp keeps the test body from running; the installer's output becomes the
  // message.
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out; }
  static std::string lib() { return prefix_->path + "/lib/varkelon"; }
  static std::string bin() { return prefix_->path + "/bin"; }
  static Prefix* prefix_;
  static Result* install_;
};
Prefix* Install::prefix_ = nullptr;
Result* Install::install_ = nullptr;

TEST_F(Install, PackageFolderIsCopiedByteForByte) {
  for (const char* f : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE", "vrn-pkg", "vrn_doc.bare", "vrn_auth.bare"}) {
    std::vector<uint8_t> shipped = readFile(kDist + "/" + f);
    ASSERT_FALSE(shipped.empty()) << f;
    EXPECT_EQ(readFile(lib() + "/" + f), shipped) << f;
    struct stat st;
    ASSERT_EQ(stat((lib() + "/" + f).c_str(), &st), 0) << f;
    EXPECT_TRUE(st.st_mode & S_IXUSR) << f;
  }
}

TEST_F(Install, LinksLeadIntoThePackageFolder) {
  struct {
    const char* link;
    const char* target;
  } links[] = {{"vrn", "VRN.EXE"}, {"vrn_doc", "VRN_DOC.EXE"}, {"vrn_auth", "VRN_AUTH.EXE"}, {"vrn-pkg", "vrn-pkg"}};
  for (const auto& l : links) {
    std::string p = bin() + "/" + l.link;
    struct stat st;
    // lstat describes the link itself; stat would follow it and S_ISLNK could not hold.
    ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << p;
    std::error_code ec;
    // equivalent follows the link and compares the files reached, so the link text may be relative
    // or absolute.
    EXPECT_TRUE(fs::equivalent(p, lib() + "/" + l.target, ec)) << p;
  }
}

TEST_F(Install, CheckerThroughItsLinkFindsThePackageIntact) {
  Result r = run(lib(), {bin() + "/vrn_auth"});
  EXPECT_EQ(r.out,
            "\nVarkelon 1.4 Integrity Checker\n\nChecking VRN.EXE           File unmodified."
            "\nChecking VRN_AUTH.EXE      File unmodified.\nChecking VRN_DOC.EXE       File unmodified.\n");
  EXPECT_EQ(r.status, 0);
  // Neither the link nor the real file was renamed.
  struct stat st;
  EXPECT_EQ(lstat((bin() + "/vrn_auth").c_str(), &st), 0);
  // A nonzero result is wanted: no entry of that name may have appeared beside the link.
  EXPECT_NE(lstat((bin() + "/VRN_AUTH.EXE").c_str(), &st), 0);
}

TEST_F(Install, ArchiveToolThroughItsLinkPassesItsSelfCheck) {
  Result r = run(prefix_->path, {bin() + "/vrn"});
  EXPECT_EQ(r.out.find("EXE file modified"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Varkelon 1.4"), std::string::npos) << r.out;
  struct stat st;
  EXPECT_EQ(lstat((bin() + "/vrn").c_str(), &st), 0);
  EXPECT_NE(lstat((bin() + "/VRN.EXE").c_str(), &st), 0);
}

TEST_F(Install, ViewerThroughItsLinkShowsTheManual) {
  // The single key is Escape, and the viewer must end on it with status 0. No scrolling key is
  // sent, so both texts below must appear without one.
  Result r = runInTerminal(prefix_->path, bin() + "/vrn_doc", "\x1b");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("THE VARKELON MANUAL"), std::string::npos);
  EXPECT_NE(r.out.find("Check the package with VRN_AUTH.EXE."), std::string::npos);
}

// The publisher's tool finds the bare checker beside its real file, not beside the link.
TEST_F(Install, PublisherToolThroughItsLinkMakesTheChecker) {
  Prefix work;
  std::error_code ec;
  fs::copy_file(lib() + "/VRN.EXE", work.path + "/VRN.EXE", ec);
  fs::copy_file(lib() + "/VRN_DOC.EXE", work.path + "/VRN_DOC.EXE", ec);
  ASSERT_FALSE(ec);
  Result r = run(work.path, {bin() + "/vrn-pkg", "auth", work.path});
  ASSERT_EQ(r.status, 0) << r.out;
  // The generated checker must equal the installed one byte for byte.
  EXPECT_EQ(readFile(work.path + "/VRN_AUTH.EXE"), readFile(lib() + "/VRN_AUTH.EXE"));
}

}  // namespace
