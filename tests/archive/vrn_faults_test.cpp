// Hostile archives, a full disk, files that cannot be opened or created, and signals
// in the middle of a run: one clear message, a failure status, nothing half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>

#include "vrn_test_support.h"

namespace {

std::string masks(size_t n) { return std::string(n, '\xFE'); }

time_t mtimeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

int entriesIn(const std::string& dir) {
  std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq ";
  for (int n = 0; n < 10; n++)
    if (system((cmd + std::to_string(n)).c_str()) == 0) return n;
  return -1;
}

TEST(VrnFaults, UnusableStoredNamesAreRefusedBeforeThePassword) {
  for (const char* name : {"", ".", "..", "A/..", "DIR/", "C:\\X\\", "BAD\x01NAME", "ESC\x1b[2J", "DEL\x7f"}) {
    ScratchDir dir;
    CraftedArchive a;
    a.storedName = name;
    a.data = "evil";
    writeFile(dir.at("A.VRN"), craftArchive(a));
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nArchive holds no usable file name !\n") << name;
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(entriesIn(dir.path), 1) << name;
  }
}

TEST(VrnFaults, StoredPathsRestoreOnlyTheirLastComponentHere) {
  ScratchDir outer;
  std::string inner = outer.at("work");
  ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
  for (const char* name : {"../ESCAPE", "..\\ESCAPE", "/tmp/ESCAPE"}) {
    CraftedArchive a;
    a.storedName = name;
    a.data = "contained";
    writeFile(inner + "/A.VRN", craftArchive(a));
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = inner, .input = "secret\n"});
    EXPECT_EQ(d.status, 0) << name;
    EXPECT_EQ(readFile(inner + "/ESCAPE"), "contained") << name;
    EXPECT_FALSE(fileExists(outer.at("ESCAPE")));
    unlink((inner + "/ESCAPE").c_str());
  }
}

TEST(VrnFaults, NegativeLengthIsACorruptedHeader) {
  ScratchDir dir;
  CraftedArchive a;
  a.dataLength = -44;
  writeFile(dir.at("A.VRN"), craftArchive(a));
  for (const char* cmd : {"D", "I"}) {
    RunResult r = runVrn({cmd, "A.VRN"}, {.cwd = dir.path, .input = "y\nsecret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nArchive header corrupted !\n") << cmd;
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(entriesIn(dir.path), 1);
}

TEST(VrnFaults, DatesThatNameNoMoment) {
  ScratchDir dir;
  CraftedArchive a;
  a.dateStamp = (20 << 9) | (2 << 5) | 31;       // 31.02.2000
  a.timeStamp = (25 << 11) | (61 << 5) | 31;     // 25:61:62
  a.data = "when?";
  writeFile(dir.at("A.VRN"), craftArchive(a));
  RunResult i = runVrn({"I", "A.VRN"}, {.cwd = dir.path});
  EXPECT_NE(i.out.find("31.02.2000     25:61:62"), std::string::npos) << i.out;  // shown as stored
  EXPECT_EQ(i.status, 0);
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(readFile(dir.at("DATA.TXT")), "when?");
  EXPECT_EQ(mtimeOf(dir.at("DATA.TXT")), 951868798);  // 29.02.2000 23:59:58, the nearest moment

  a.dateStamp = 0;  // month and day 0
  a.timeStamp = 0;
  a.storedName = "ZERO.TXT";
  writeFile(dir.at("B.VRN"), craftArchive(a));
  ASSERT_EQ(runVrn({"D", "B.VRN"}, {.cwd = dir.path, .input = "secret\n"}).status, 0);
  EXPECT_EQ(mtimeOf(dir.at("ZERO.TXT")), 315532800);  // 01.01.1980
}

TEST(VrnFaults, FullDiskWhileEncrypting) {
  ScratchDir dir;
  writeFile(dir.at("DATA.TXT"), randomBytes(300000, 2));
  RunResult e = runVrn({"E", "DATA.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n", .fileSizeLimit = 100000});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive DATA.VRN.\n\nEnter password: " + masks(6) +
                       "\nReenter password: " + masks(6) +
                       "\n\nEncrypting: 0 %\rEncrypting: 20 %\n\nWrite error on file DATA.VRN: File too large\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir.at("DATA.VRN")));

  e = runVrn({"E", "DATA.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n", .fileSizeLimit = 20});
  EXPECT_NE(e.out.find("\n\nEncrypting: 0 %\n\nWrite error on file DATA.VRN: File too large\n"), std::string::npos);
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir.at("DATA.VRN")));
}

TEST(VrnFaults, FullDiskWhileDecrypting) {
  ScratchDir dir;
  CraftedArchive a;
  a.data = randomBytes(300000, 3);
  std::string archive = craftArchive(a);
  writeFile(dir.at("A.VRN"), archive);
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n", .fileSizeLimit = 100000});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: " + masks(6) +
                       "\n\nDecrypting: 0 %\rDecrypting: 20 %\n\nWrite error on file DATA.TXT: File too large\n");
  EXPECT_EQ(d.status, 1);
  EXPECT_FALSE(fileExists(dir.at("DATA.TXT")));
  EXPECT_EQ(readFile(dir.at("A.VRN")), archive);
}

// A FIFO that nobody writes to must not hang the tool at its open.
TEST(VrnFaults, FifoWithoutWriterIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.at("pipe.txt").c_str(), 0600), 0);
  RunResult e = runVrn({"E", "pipe.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive PIPE.VRN.\n\nFile PIPE.TXT is not a regular file !\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir.at("PIPE.VRN")));
}

TEST(VrnFaults, InputThatIsNoFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.at("folder").c_str(), 0755), 0);
  RunResult e = runVrn({"E", "folder"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive FOLDER.VRN.\n\nFile FOLDER is not a regular file !\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir.at("FOLDER.VRN")));
  for (const char* cmd : {"D", "I"}) {
    RunResult r = runVrn({cmd, "folder"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nRead error on file FOLDER: Is a directory\n") << cmd;  // after the run's "\n"
    EXPECT_EQ(r.status, 1);
  }
}

TEST(VrnFaults, ArchiveThatCannotBeCreated) {
  ScratchDir dir;
  writeFile(dir.at("DATA.TXT"), "abc");
  ASSERT_EQ(mkdir(dir.at("gone").c_str(), 0755), 0);
  RunResult e = runVrn({"E", dir.at("DATA.TXT")},
                       {.cwd = dir.at("gone"), .input = "secret\nsecret\n", .removeCwd = true});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive DATA.VRN.\n\nEnter password: " + masks(6) +
                       "\nReenter password: " + masks(6) +
                       "\n\nEncrypting: 0 %\n\nCannot create file DATA.VRN: No such file or directory\n");
  EXPECT_EQ(e.status, 1);
}

// A run whose progress output nobody reads: it stops in the middle of its data pass
// once the small pipe is full, and there it gets the signal.
struct BlockedRun {
  pid_t pid;
  int out;
};

BlockedRun startBlocked(const std::vector<std::string>& args, const std::string& cwd, const std::string& keys) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> storage = {distProgram()};
    for (const auto& a : args) storage.push_back(a);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>("LC_ALL=C"), nullptr};
    execve(distProgram().c_str(), argv.data(), envp);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], keys.data(), keys.size()), ssize_t(keys.size()));
  close(in[1]);
  return {pid, out[0]};
}

// Waits until the file exists and has stopped growing.
bool waitUntilStuck(const std::string& path) {
  off_t last = -1;
  for (int i = 0; i < 400; i++) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0 && st.st_size == last) return true;
    if (stat(path.c_str(), &st) == 0) last = st.st_size;
    usleep(20000);
  }
  return false;
}

class SignalDuringRun : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringRun, RemovesTheFileBeingCreated) {
  int sig = GetParam();
  ScratchDir dir;
  std::string data = randomBytes(40 * 1000 * 1000, 8);
  writeFile(dir.at("BIG.BIN"), data);

  BlockedRun e = startBlocked({"E", "BIG.BIN"}, dir.path, "secret\nsecret\n");
  ASSERT_TRUE(waitUntilStuck(dir.at("BIG.VRN")));
  kill(e.pid, sig);
  int ws = 0;
  waitpid(e.pid, &ws, 0);
  close(e.out);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig);
  EXPECT_FALSE(fileExists(dir.at("BIG.VRN")));

  ASSERT_EQ(runVrn({"E", "BIG.BIN"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(unlink(dir.at("BIG.BIN").c_str()), 0);
  BlockedRun d = startBlocked({"D", "BIG.VRN"}, dir.path, "secret\n");
  ASSERT_TRUE(waitUntilStuck(dir.at("BIG.BIN")));
  kill(d.pid, sig);
  waitpid(d.pid, &ws, 0);
  close(d.out);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig);
  EXPECT_FALSE(fileExists(dir.at("BIG.BIN")));
  EXPECT_EQ(entriesIn(dir.path), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
