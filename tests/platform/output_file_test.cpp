// An output file on a file system without O_TMPFILE (as E and D write theirs): its
// hidden temporary name is removed on every way out that the program sees, signals and
// exit included.
#include "platform/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "tests/support/process.h"

namespace {

std::string namesIn(const std::string& dir) {
  std::string names;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names += std::string(e->d_name) + " ";
  closedir(d);
  return names;
}

enum class End { Signal, Exit, Linked };

// A child writes OUT.VRN the hidden way, tells the parent what the folder holds while
// it writes, and then ends as `end` says.
std::string runChild(End end, std::string* during, int sig = SIGTERM) {
  char tmpl[] = "/tmp/outfileXXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    defaultSignals();
    if (chdir(dir.c_str()) != 0) _exit(3);
    gDosNoUnnamedFiles = true;
    termInstallHandlers();
    static DosNewFile f;
    if (createOutputFile("OUT.VRN", false, &f) < 0) _exit(4);
    if (dosWrite(f.fd, "part", 4) != 4) _exit(5);
    if (write(ready[1], "x", 1) != 1) _exit(6);
    if (end == End::Exit) exit(1);
    if (end == End::Linked) {
      if (linkOutputFile(&f) != 0) _exit(7);
      exit(0);
    }
    pause();
    _exit(8);
  }
  close(ready[1]);
  char c;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  *during = namesIn(dir);
  if (end == End::Signal) kill(pid, sig);
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (end == End::Signal) EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << strsignal(sig);
  else EXPECT_TRUE(WIFEXITED(ws)) << ws;
  std::string after = namesIn(dir);
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  return after;
}

TEST(OutputFile, HiddenTemporaryNameIsRemovedOnEveryWayOut) {
  std::string during;
  EXPECT_EQ(runChild(End::Signal, &during), "");
  EXPECT_EQ(during.rfind(".OUT.VRN.", 0), 0u) << during;
  EXPECT_EQ(runChild(End::Exit, &during), "");
  EXPECT_EQ(runChild(End::Linked, &during), "OUT.VRN ");
}

TEST(OutputFile, EveryFatalSignalRemovesTheHiddenName) {
  for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGRTMAX}) {
    std::string during;
    EXPECT_EQ(runChild(End::Signal, &during, sig), "") << strsignal(sig);
    EXPECT_EQ(during.rfind(".OUT.VRN.", 0), 0u) << during;
  }
}

}  // namespace
