// Hostile archives, a full disk, files that cannot be opened or created, and signals
// in the middle of a run: one clear message, a failure status, nothing half-written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "archive/archive_format.h"
#include "tests/support/fat_mount.h"
#include "tests/support/shell.h"
#include "tests/support/test_environment.h"
#include "vrn_test_support.h"

namespace {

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
  for (const char* name : {"", ".", "..", "A/..", "DIR/", "C:\\X\\", "BAD\x01NAME", "ESC\x1b[2J", "DEL\x7f", " ",
                           "            ", " . ", ".   "}) {
    TempDir dir;
    CraftedArchive a;
    a.storedName = name;
    a.data = "evil";
    writeFile(dir / "A.VRN", craftArchive(a));
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nArchive holds no usable file name !\n") << name;
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(entriesIn(dir.path), 1) << name;
  }
}

// Blanks that pad the name part or the extension are no part of the name: neither on
// disk nor in the messages and the info table.
TEST(VrnFaults, PaddedStoredNamesRestoreWithoutTheirBlanks) {
  const struct {
    const char* stored;
    const char* restored;
  } cases[] = {{"EVIL.TXT   ", "EVIL.TXT"}, {"EVIL    .TXT", "EVIL.TXT"}, {"A B .C  ", "A B.C"}, {"NOEXT   ", "NOEXT"}};
  for (const auto& c : cases) {
    TempDir dir;
    CraftedArchive a;
    a.storedName = c.stored;
    a.data = "padded";
    writeFile(dir / "A.VRN", craftArchive(a));
    RunResult i = runVrn({"I", "A.VRN"}, {.cwd = dir.path});
    EXPECT_NE(i.out.find(std::string("\n") + c.restored + std::string(16 - strlen(c.restored), ' ') + "6"),
              std::string::npos)
        << i.out;
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(d.status, 0) << c.stored;
    EXPECT_EQ(readFile(dir / c.restored), "padded") << c.stored;
    EXPECT_EQ(entriesIn(dir.path), 2) << c.stored;
    writeFile(dir / "A.VRN", craftArchive(a));
    d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_NE(d.out.find(std::string("\nFile ") + c.restored + " already exist !\n"), std::string::npos) << d.out;
  }
}

// A long name with a blank at the cut: the archive and the stored name without it.
TEST(VrnFaults, NameCutAtABlankLosesTheBlank) {
  TempDir dir;
  writeFile(dir / "rapport final.markdown", "# report\n");
  RunResult e = runVrn({"E", "rapport final.markdown"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(e.out.find("Creating archive RAPPORT.VRN.\n"), std::string::npos) << e.out;
  ASSERT_TRUE(fileExists(dir / "RAPPORT.VRN"));
  ArchiveHeader h;
  std::string archive = readFile(dir / "RAPPORT.VRN");
  decodeArchiveHeader(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &h);
  uint8_t raw[12];
  memcpy(raw, h.storedName, 12);
  unscrambleName(raw);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 12), std::string("RAPPORT.MAR\0", 12));
  RunResult d = runVrn({"D", "RAPPORT.VRN"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(readFile(dir / "RAPPORT.MAR"), "# report\n");
}

TEST(VrnFaults, StoredPathsRestoreOnlyTheirLastComponentHere) {
  TempDir outer;
  std::string inner = outer / "work";
  ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
  for (const char* name : {"../ESCAPE", "..\\ESCAPE", "/tmp/ESCAPE"}) {
    CraftedArchive a;
    a.storedName = name;
    a.data = "contained";
    writeFile(inner + "/A.VRN", craftArchive(a));
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = inner, .input = "secret\n"});
    EXPECT_EQ(d.status, 0) << name;
    EXPECT_EQ(readFile(inner + "/ESCAPE"), "contained") << name;
    EXPECT_FALSE(fileExists(outer / "ESCAPE"));
    unlink((inner + "/ESCAPE").c_str());
  }
}

// A negative length under a sound header check: I lists it as stored (it reads
// nothing else), D refuses it naming the length.
TEST(VrnFaults, NegativeLengthIsListedAndRefusedByName) {
  TempDir dir;
  CraftedArchive a;
  a.dataLength = -44;
  writeFile(dir / "A.VRN", craftArchive(a));
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "y\nsecret\n"});
  EXPECT_EQ(d.out, bannerText() + "\nArchive data length -44 is negative !\n");
  EXPECT_EQ(d.status, 1);
  RunResult i = runVrn({"I", "A.VRN"}, {.cwd = dir.path});
  EXPECT_NE(i.out.find("\nDATA.TXT        -44              15.02.1999     13:45:58     A--RW\n"), std::string::npos)
      << i.out;
  EXPECT_EQ(i.status, 0);
  EXPECT_EQ(entriesIn(dir.path), 1);
}

TEST(VrnFaults, DatesThatNameNoMoment) {
  TempDir dir;
  CraftedArchive a;
  a.dateStamp = (20 << 9) | (2 << 5) | 31;    // 31.02.2000
  a.timeStamp = (25 << 11) | (61 << 5) | 31;  // 25:61:62
  a.data = "when?";
  writeFile(dir / "A.VRN", craftArchive(a));
  RunResult i = runVrn({"I", "A.VRN"}, {.cwd = dir.path});
  EXPECT_NE(i.out.find("31.02.2000     25:61:62"), std::string::npos) << i.out;  // shown as stored
  EXPECT_EQ(i.status, 0);
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(readFile(dir / "DATA.TXT"), "when?");
  EXPECT_EQ(mtimeOf(dir / "DATA.TXT"), 951868798);  // 29.02.2000 23:59:58, the nearest moment

  a.dateStamp = 0;  // month and day 0
  a.timeStamp = 0;
  a.storedName = "ZERO.TXT";
  writeFile(dir / "B.VRN", craftArchive(a));
  ASSERT_EQ(runVrn({"D", "B.VRN"}, {.cwd = dir.path, .input = "secret\n"}).status, 0);
  EXPECT_EQ(mtimeOf(dir / "ZERO.TXT"), 315532800);  // 01.01.1980
}

TEST(VrnFaults, FullDiskWhileEncrypting) {
  TempDir dir;
  writeFile(dir / "DATA.TXT", randomBytes(300000, 2));
  RunResult e = runVrn({"E", "DATA.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n", .fileSizeLimit = 100000});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive DATA.VRN.\n\nEnter password: " + masks(6) +
                       "\nReenter password: " + masks(6) +
                       "\n\nEncrypting: 0 %\rEncrypting: 20 %\n\nWrite error on file DATA.VRN: File too large\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir / "DATA.VRN"));

  e = runVrn({"E", "DATA.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n", .fileSizeLimit = 20});
  EXPECT_NE(e.out.find("\n\nEncrypting: 0 %\n\nWrite error on file DATA.VRN: File too large\n"), std::string::npos);
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir / "DATA.VRN"));
}

TEST(VrnFaults, FullDiskWhileDecrypting) {
  TempDir dir;
  CraftedArchive a;
  a.data = randomBytes(300000, 3);
  std::string archive = craftArchive(a);
  writeFile(dir / "A.VRN", archive);
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n", .fileSizeLimit = 100000});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: " + masks(6) +
                       "\n\nDecrypting: 0 %\rDecrypting: 20 %\n\nWrite error on file DATA.TXT: File too large\n");
  EXPECT_EQ(d.status, 1);
  EXPECT_FALSE(fileExists(dir / "DATA.TXT"));
  EXPECT_EQ(readFile(dir / "A.VRN"), archive);
}

// The disk fills part way through a run of many blocks (a file size limit): progress up
// to the last whole block written, one message, status 1, nothing left; the same with
// the writes in line.
TEST(VrnFaults, FullDiskInTheMiddleOfManyBlocks) {
  const int32_t length = 40 * 60000 + 7;
  const long dataLimit = 25 * 60000 + 1000;
  TempDir dir;
  std::string data = randomBytes(size_t(length), 22);
  writeFile(dir / "DATA.TXT", data);
  CraftedArchive a;
  a.storedName = "OUT.TXT";
  a.data = data;
  writeFile(dir / "A.VRN", craftArchive(a));
  for (bool oneThread : {false, true}) {
    RunResult e =
        runVrn({"E", "DATA.TXT"},
               {.cwd = dir.path, .input = "secret\nsecret\n", .fileSizeLimit = 44 + dataLimit, .oneThread = oneThread});
    EXPECT_EQ(e.out, bannerText() + "\nCreating archive DATA.VRN.\n\nEnter password: " + masks(6) +
                         "\nReenter password: " + masks(6) + "\n\nEncrypting: 0 %" +
                         progressText("Encrypting", length, 0, 25) +
                         "\n\nWrite error on file DATA.VRN: File too large\n")
        << oneThread;
    EXPECT_EQ(e.status, 1);
    RunResult d = runVrn({"D", "A.VRN"},
                         {.cwd = dir.path, .input = "secret\n", .fileSizeLimit = dataLimit, .oneThread = oneThread});
    EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: " + masks(6) +
                         "\n\nDecrypting: 0 %" + progressText("Decrypting", length, 44, 25) +
                         "\n\nWrite error on file OUT.TXT: File too large\n")
        << oneThread;
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(entriesIn(dir.path), 2) << oneThread;  // DATA.TXT and A.VRN
  }
}

// A FIFO that nobody writes to must not hang the tool at its open.
TEST(VrnFaults, FifoWithoutWriterIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  RunResult e = runVrn({"E", "pipe.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive PIPE.VRN.\n\nFile PIPE.TXT is not a regular file !\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir / "PIPE.VRN"));
}

TEST(VrnFaults, InputThatIsNoFile) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  RunResult e = runVrn({"E", "folder"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive FOLDER.VRN.\n\nFile FOLDER is not a regular file !\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(fileExists(dir / "FOLDER.VRN"));
  for (const char* cmd : {"D", "I"}) {
    RunResult r = runVrn({cmd, "folder"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nFile FOLDER is not a regular file !\n") << cmd;  // after the run's "\n"
    EXPECT_EQ(r.status, 1);
  }
}

// A symbolic link to nothing is the missing file it names, for every command.
TEST(VrnFaults, DanglingLinkIsAMissingFile) {
  TempDir dir;
  ASSERT_EQ(symlink("nowhere.txt", (dir / "link.txt").c_str()), 0);
  for (const char* cmd : {"E", "D", "I"}) {
    RunResult r = runVrn({cmd, "link.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nFile LINK.TXT does not exist !\n") << cmd;
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(entriesIn(dir.path), 1);
}

TEST(VrnFaults, ArchiveThatCannotBeCreated) {
  TempDir dir;
  writeFile(dir / "DATA.TXT", "abc");
  ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
  RunResult e =
      runVrn({"E", dir / "DATA.TXT"}, {.cwd = (dir / "gone"), .input = "secret\nsecret\n", .removeCwd = true});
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
  int in;  // -1 once the keys are all sent
};

// What E or D of `file` in cwd (keys "secret") prints up to the progress figure of full
// block `block`.
std::string transcriptUntil(const std::string& command, const std::string& file, const std::string& cwd, int block) {
  struct stat st;
  EXPECT_EQ(stat((cwd + "/" + file).c_str(), &st), 0) << file;
  if (command == "E") {
    std::string archive = file.substr(0, file.find('.')) + ".VRN";
    return bannerText() + "\nCreating archive " + archive + ".\n\nEnter password: " + masks(6) +
           "\nReenter password: " + masks(6) + "\n\nEncrypting: 0 %" +
           progressText("Encrypting", int32_t(st.st_size), 0, block);
  }
  return bannerText() + "\nProcessing archive " + file + ".\n\nEnter password: " + masks(6) + "\n\nDecrypting: 0 %" +
         progressText("Decrypting", int32_t(st.st_size - 44), 44, block);
}

// A run whose output pipe has room for what it prints up to the figure of block
// `stopAt` (0: room as a pipe of 4096 bytes has): there it waits on its output, in the
// middle of its data pass, until the test reads. The room is made by filling the pipe
// with '#' first; the run's output follows them.
BlockedRun startBlocked(const std::vector<std::string>& args, const std::string& cwd, const std::string& keys,
                        bool moreKeys = false, int stopAt = 0) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(fcntl(out[1], F_SETPIPE_SZ, 4096), 4096);
  if (stopAt > 0) {
    size_t room = transcriptUntil(args[0], args[1], cwd, stopAt).size();
    EXPECT_LT(room, 4096u);
    std::string filler(4096 - room, '#');
    EXPECT_EQ(write(out[1], filler.data(), filler.size()), ssize_t(filler.size()));
  }
  pid_t pid = fork();
  if (pid == 0) {
    defaultSignals();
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
  if (!moreKeys) {
    close(in[1]);
    in[1] = -1;
  }
  return {pid, out[0], in[1]};
}

// Reads the run's output to its end into *out, then waits for it: its wait status.
int finishBlocked(const BlockedRun& r, std::string* out) {
  char buf[4096];
  for (ssize_t n; (n = read(r.out, buf, sizeof buf)) > 0;) out->append(buf, size_t(n));
  int ws = 0;
  waitpid(r.pid, &ws, 0);
  close(r.out);
  return ws;
}

// The size of the file that process `pid` is writing in `dir` under no name yet, or -1
// when it has none open there.
off_t unnamedOutputSize(pid_t pid, const std::string& dir) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return -1;
  off_t size = -1;
  while (struct dirent* e = readdir(d)) {
    std::string link = fds + "/" + e->d_name;
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    std::string t = target;
    struct stat st;
    if (t.rfind(dir + "/", 0) == 0 && t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0 &&
        stat(link.c_str(), &st) == 0)
      size = st.st_size;
  }
  closedir(d);
  return size;
}

// Waits until the process writes its unnamed output and that has stopped growing.
bool waitUntilStuck(pid_t pid, const std::string& dir) {
  off_t last = -1;
  for (int i = 0; i < 400; i++) {
    off_t size = unnamedOutputSize(pid, dir);
    if (size > 0 && size == last) return true;
    last = size;
    usleep(20000);
  }
  return false;
}

// A file of the same DOS name that appears while the output is written is never
// replaced: the run says so, the other file stays as it is, and nothing else is left.
TEST(VrnFaults, ANameThatAppearsMeanwhileIsNeverReplaced) {
  TempDir dir;
  writeFile(dir / "BIG.BIN", randomBytes(300 * 60000, 10));
  ASSERT_EQ(runVrn({"E", "BIG.BIN", "KEPT"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  struct Case {
    const char* command;
    const char* file;
    const char* keys;
    const char* appears;
    const char* message;
    int entries;  // afterwards, the other file included
  };
  const Case cases[] = {
      {"E", "BIG.BIN", "secret\nsecret\n", "big.vrn", "\n\nFile BIG.VRN already exist !\n", 3},
      {"D", "KEPT.VRN", "secret\n", "BIG.BIN", "\n\nFile BIG.BIN already exist !\n", 2},
  };
  for (const Case& c : cases) {
    if (std::string(c.command) == "D") ASSERT_EQ(unlink((dir / "BIG.BIN").c_str()), 0);
    BlockedRun r = startBlocked({c.command, c.file}, dir.path, c.keys, false, 150);
    ASSERT_TRUE(waitUntilStuck(r.pid, dir.path)) << c.command;
    writeFile(dir / c.appears, "theirs");
    std::string out;
    int ws = finishBlocked(r, &out);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << c.command;
    EXPECT_EQ(out.substr(out.size() - strlen(c.message)), c.message) << out.substr(out.size() - 60);
    EXPECT_EQ(readFile(dir / c.appears), "theirs");
    EXPECT_EQ(entriesIn(dir.path), c.entries) << c.command;
    ASSERT_EQ(unlink((dir / c.appears).c_str()), 0);
  }
}

// An input cut short while E reads it is no archive of it: a read error, and no
// archive is left (zeros in place of the missing part would read back as "Done.").
TEST(VrnFaults, AnInputThatShrinksDuringEIsAReadError) {
  TempDir dir;
  writeFile(dir / "BIG.BIN", randomBytes(300 * 60000, 11));
  BlockedRun r = startBlocked({"E", "BIG.BIN"}, dir.path, "secret\nsecret\n", false, 150);
  ASSERT_TRUE(waitUntilStuck(r.pid, dir.path));
  ASSERT_EQ(truncate((dir / "BIG.BIN").c_str(), 250 * 60000 + 7), 0);
  std::string out;
  int ws = finishBlocked(r, &out);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1);
  const std::string message = "\n\nRead error on file BIG.BIN: file changed while it was read\n";
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
  EXPECT_EQ(entriesIn(dir.path), 1);
}

// The same for D: an archive cut while it is read is no damaged archive to keep a
// restored file of (the zeros in place of its rest would be taken for data).
TEST(VrnFaults, AnArchiveThatShrinksDuringDIsAReadError) {
  TempDir dir;
  writeFile(dir / "BIG.BIN", randomBytes(300 * 60000, 12));
  ASSERT_EQ(runVrn({"E", "BIG.BIN"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(unlink((dir / "BIG.BIN").c_str()), 0);
  BlockedRun r = startBlocked({"D", "BIG.VRN"}, dir.path, "secret\n", false, 150);
  ASSERT_TRUE(waitUntilStuck(r.pid, dir.path));
  ASSERT_EQ(truncate((dir / "BIG.VRN").c_str(), 250 * 60000 + 7), 0);
  std::string out;
  int ws = finishBlocked(r, &out);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1);
  const std::string message = "\n\nRead error on file BIG.VRN: file changed while it was read\n";
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
  EXPECT_EQ(entriesIn(dir.path), 1);
}

class SignalDuringRun : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringRun, RemovesTheFileBeingCreated) {
  int sig = GetParam();
  TempDir dir;
  std::string data = randomBytes(40 * 1000 * 1000, 8);
  writeFile(dir / "BIG.BIN", data);

  BlockedRun e = startBlocked({"E", "BIG.BIN"}, dir.path, "secret\nsecret\n", false, 300);
  ASSERT_TRUE(waitUntilStuck(e.pid, dir.path));
  EXPECT_EQ(entriesIn(dir.path), 1);  // no name while it is written
  kill(e.pid, sig);
  int ws = 0;
  waitpid(e.pid, &ws, 0);
  close(e.out);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig);
  EXPECT_FALSE(fileExists(dir / "BIG.VRN"));

  ASSERT_EQ(runVrn({"E", "BIG.BIN"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(unlink((dir / "BIG.BIN").c_str()), 0);
  BlockedRun d = startBlocked({"D", "BIG.VRN"}, dir.path, "secret\n", false, 300);
  ASSERT_TRUE(waitUntilStuck(d.pid, dir.path));
  EXPECT_EQ(entriesIn(dir.path), 1);
  kill(d.pid, sig);
  waitpid(d.pid, &ws, 0);
  close(d.out);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig);
  EXPECT_FALSE(fileExists(dir / "BIG.BIN"));
  EXPECT_EQ(entriesIn(dir.path), 1);
}

int threadsOf(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  int n = 0;
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

// A signal while the writer thread is alive: the run is stopped part way (waiting on
// its output at block 500), its writer thread alive and the output short of its
// length; then terminated, it leaves nothing.
TEST_P(SignalDuringRun, WithWritesInFlightLeavesNothing) {
  int sig = GetParam();
  TempDir dir;
  const long length = 1000L * 60000;
  writeFile(dir / "BIG.BIN", randomBytes(size_t(length), 13));
  ASSERT_EQ(runVrn({"E", "BIG.BIN", "KEPT"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(rename((dir / "BIG.BIN").c_str(), (dir / "SOURCE.BIN").c_str()), 0);
  struct Run {
    const char* command;
    const char* file;
    const char* keys;
  };
  for (const Run& c : {Run{"E", "SOURCE.BIN", "secret\nsecret\n"}, Run{"D", "KEPT.VRN", "secret\n"}}) {
    BlockedRun r = startBlocked({c.command, c.file}, dir.path, c.keys, false, 500);
    ASSERT_TRUE(waitUntilStuck(r.pid, dir.path)) << c.command;
    kill(r.pid, SIGSTOP);
    int ws = 0;
    ASSERT_EQ(waitpid(r.pid, &ws, WUNTRACED), r.pid);
    ASSERT_TRUE(WIFSTOPPED(ws)) << c.command;
    EXPECT_EQ(threadsOf(r.pid), 2) << c.command;
    off_t size = unnamedOutputSize(r.pid, dir.path);
    EXPECT_GT(size, 0) << c.command;
    EXPECT_LT(size, length) << c.command;
    EXPECT_EQ(entriesIn(dir.path), 2) << c.command;
    kill(r.pid, sig);
    kill(r.pid, SIGCONT);
    std::string rest;
    ws = finishBlocked(r, &rest);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << c.command;
    EXPECT_EQ(entriesIn(dir.path), 2) << c.command;  // SOURCE.BIN and KEPT.VRN only
  }
}

// kill -9 cannot be caught: the file must have no name until it is complete. The run
// is killed at chosen points: waiting for the password, and waiting on its output at
// "0 %", at "10 %" and near 80 %.
TEST(VrnFaults, KillNineLeavesNoNewName) {
  TempDir dir;
  writeFile(dir / "BIG.BIN", randomBytes(300 * 60000, 9));
  ASSERT_EQ(runVrn({"E", "BIG.BIN", "KEPT"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(rename((dir / "BIG.BIN").c_str(), (dir / "SOURCE.BIN").c_str()), 0);
  struct Point {
    const char* command;
    const char* file;
    const char* keys;
    const char* seen;  // killed once the output holds this; "" once it is stuck
    int stopAt;        // the block at whose figure it waits on its output (0: none)
  };
  const Point points[] = {
      {"E", "SOURCE.BIN", "", "Enter password:", 0},
      {"E", "SOURCE.BIN", "secret\nsecret\n", "Encrypting: 0 %", 1},
      {"E", "SOURCE.BIN", "secret\nsecret\n", "Encrypting: 10 %", 30},
      {"E", "SOURCE.BIN", "secret\nsecret\n", "", 240},
      {"D", "KEPT.VRN", "", "Enter password:", 0},
      {"D", "KEPT.VRN", "secret\n", "Decrypting: 0 %", 1},
      {"D", "KEPT.VRN", "secret\n", "Decrypting: 10 %", 30},
      {"D", "KEPT.VRN", "secret\n", "", 240},
  };
  for (const Point& p : points) {
    std::string at = std::string(p.command) + " at '" + p.seen + "'";
    BlockedRun r = startBlocked({p.command, p.file}, dir.path, p.keys, !*p.keys, p.stopAt);
    std::string out;
    char buf[256];
    if (p.stopAt == 0) {
      while (out.find(p.seen) == std::string::npos) {
        ssize_t n = read(r.out, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
      }
    } else {
      // Not read before the kill: a read would make room and let it go on.
      EXPECT_TRUE(waitUntilStuck(r.pid, dir.path)) << at;
      if (!*p.seen) {
        EXPECT_GT(unnamedOutputSize(r.pid, dir.path), 200 * 60000) << at;
      }
    }
    EXPECT_EQ(entriesIn(dir.path), 2) << at;
    kill(r.pid, SIGKILL);
    int ws = 0;
    waitpid(r.pid, &ws, 0);
    for (ssize_t n; (n = read(r.out, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(r.out);
    if (r.in >= 0) close(r.in);
    EXPECT_NE(out.find(p.seen), std::string::npos) << at;
    EXPECT_TRUE(WIFSIGNALED(ws)) << at;
    EXPECT_EQ(entriesIn(dir.path), 2) << at;  // SOURCE.BIN and KEPT.VRN only
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRun,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU));

}  // namespace

namespace {

// A path longer than any fixed buffer is named whole, and the message ends as usual.
TEST(VrnFaults, AMissingPathOfAnyLengthIsNamedWhole) {
  TempDir dir;
  std::string path;
  for (int i = 0; i < 3000; i++) path += "d/";
  path += "x";
  std::string shown = path;
  for (char& c : shown) c = char(toupper(uint8_t(c)));
  RunResult r = runVrn({"E", path}, {.cwd = dir.path, .input = "pw\npw\n"});
  EXPECT_EQ(r.out, bannerText() + "\nFile " + shown + " does not exist !\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace

namespace {

// On a FAT file system through FUSE E and D find out before the data pass that only a
// plain rename can name their output, and give the same messages as elsewhere; D adds
// one warning line, since the restored file cannot be made owner-only there.
TEST(VrnOnFat, EAndDRoundTripWithTheSameMessages) {
  FatMount fat;
  VRN_REQUIRE(!fat.path.empty(), fat.failure);
  TempDir other;
  std::string data = randomBytes(2 * 60000 + 4321, 21);
  std::string transcripts[2][2];
  const std::string folders[2] = {other.path, fat.path};
  for (int k = 0; k < 2; k++) {
    const std::string& dir = folders[k];
    writeFile(dir + "/DATA.BIN", data);
    ASSERT_EQ(runShell("touch -d '2001-02-03 04:05:06' " + shellQuote(dir + "/DATA.BIN")), 0);
    RunResult e = runVrn({"E", "DATA.BIN"}, {.cwd = dir, .input = "secret\nsecret\n"});
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"DATA.BIN", "DATA.VRN"}));
    ASSERT_EQ(unlink((dir + "/DATA.BIN").c_str()), 0);
    RunResult d = runVrn({"D", "DATA.VRN"}, {.cwd = dir, .input = "secret\n"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(readFile(dir + "/DATA.BIN"), data);
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"DATA.BIN", "DATA.VRN"}));
    struct stat st;
    ASSERT_EQ(stat((dir + "/DATA.BIN").c_str(), &st), 0);
    struct tm when = {};
    when.tm_year = 101, when.tm_mon = 1, when.tm_mday = 3, when.tm_hour = 4, when.tm_min = 5, when.tm_sec = 6;
    when.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, mktime(&when)) << dir;
    transcripts[k][0] = e.out;
    transcripts[k][1] = d.out;
    if (k == 1) {
      char mode[8];
      snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
      const std::string warning =
          std::string("\n\nWarning: the file system cannot set the mode of DATA.BIN; it keeps mode ") + mode + ".";
      size_t done = transcripts[0][1].rfind("\n\nDone.");
      ASSERT_NE(done, std::string::npos);
      EXPECT_EQ(d.out, transcripts[0][1].substr(0, done) + warning + transcripts[0][1].substr(done));
    }
    // A second E meets the archive there, in any case.
    RunResult again = runVrn({"E", "data.bin"}, {.cwd = dir, .input = "secret\nsecret\n"});
    EXPECT_NE(again.out.find("\nFile DATA.VRN already exist !\n"), std::string::npos) << again.out;
  }
  EXPECT_EQ(transcripts[1][0], transcripts[0][0]);
}

// The hidden temporary name that FAT needs is removed by any fatal signal.
TEST(VrnOnFat, SignalDuringTheDataPassLeavesNothing) {
  FatMount fat;
  VRN_REQUIRE(!fat.path.empty(), fat.failure);
  writeFile(fat / "BIG.BIN", randomBytes(60 * 60000, 22));
  ASSERT_EQ(runVrn({"E", "BIG.BIN", "KEPT"}, {.cwd = fat.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(rename((fat / "BIG.BIN").c_str(), (fat / "SOURCE.BIN").c_str()), 0);
  const std::vector<std::string> before = listDir(fat.path);
  struct Run {
    const char* command;
    const char* file;
    const char* keys;
    int sig;
  };
  for (const Run& c :
       {Run{"E", "SOURCE.BIN", "secret\nsecret\n", SIGUSR1}, Run{"D", "KEPT.VRN", "secret\n", SIGALRM}}) {
    BlockedRun r = startBlocked({c.command, c.file}, fat.path, c.keys, false, 30);
    bool hidden = false;
    for (int i = 0; i < 500 && !hidden; i++) {
      for (const std::string& name : listDir(fat.path)) hidden = hidden || name[0] == '.';
      if (!hidden) usleep(10000);
    }
    EXPECT_TRUE(hidden) << c.command;
    kill(r.pid, c.sig);
    std::string out;
    int ws = finishBlocked(r, &out);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == c.sig) << c.command << " " << ws;
    EXPECT_EQ(listDir(fat.path), before) << c.command;
  }
}

}  // namespace
