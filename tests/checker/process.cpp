/*
 * Each run forks a child, captures what it writes through a pipe or a pseudo-terminal, then reaps
 * it and returns its status together with the output. Output is read to its end before the wait,
 * since a child blocked on a full pipe would never exit. A child that cannot enter its folder
 * exits with 126, and one whose program cannot be started with 127.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

int exitStatus(pid_t pid) {
  // A child ended by a signal has no exit code and gives -1.
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

RunResult runIn(const std::string& cwd, const std::vector<std::string>& args, bool withStderr) {
  int pipefd[2];
  EXPECT_EQ(pipe2(pipefd, O_CLOEXEC), 0);  // only the dup2 copies reach the program
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(withStderr ? pipefd[1] : null, STDERR_FILENO);
    close(pipefd[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this write end, the read loop in collectFrom would never see the end of
  // the output.
  close(pipefd[1]);
  return collectFrom(pipefd[0], pid);
}

RunResult collectFrom(int fd, pid_t pid) {
  RunResult r{-1, ""};
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  close(fd);
  r.status = exitStatus(pid);
  return r;
}

RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys) {
  return runInTerminal(cwd, program, keys, 80, 25, "xterm");
}

RunResult runInTerminal(const std::string& cwd, const std::string& program, const std::string& keys,
                        int cols, int rows, const char* term) {
  // winsize takes rows before columns, the reverse of this function's parameters.
  struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", term, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  RunResult r{-1, ""};
  // With no keys to send, the quiet spell below has nothing to trigger.
  bool sent = keys.empty();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // A poll that passes 200 ms without output counts as quiet; keys go out then, once, and only
    // after some output.
    if (poll(&p, 1, 200) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the program has gone
      r.out.append(buf, size_t(n));
    } else if (!sent && !r.out.empty()) {
      if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) break;
      sent = true;
    }
    // The 20 seconds cover the whole run, so a program that keeps writing is stopped too; the kill
    // makes its status -1.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  r.status = exitStatus(pid);
  return r;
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
  // Mode 0755 lets a test write a program and then run it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
  close(fd);
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/vrn-test-XXXXXX";
  // mkdtemp fills in the X's inside tmpl itself.
  path = mkdtemp(tmpl) ? tmpl : "";
  EXPECT_FALSE(path.empty());
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}
