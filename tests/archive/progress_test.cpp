// Progress of the data pass: on a terminal and in redirected output alike only the
// figures that change what is shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "archive/data_pass.h"
#include "platform/constants.h"
#include "platform/line_console.h"

namespace {

// 250 full blocks, each 0.4 % of the whole, and a tail so that no block reaches 100.
constexpr int32_t kLength = 250 * kBlockSize + 1234;

int inputFile() {
  int fd = memfd_create("progress-input", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, kLength), 0);
  return fd;
}

// Runs the data pass with standard output on fd and returns what reached `sink`.
std::string passWithStdout(int fd, int sink) {
  int input = inputFile();
  int output = open("/dev/null", O_WRONLY);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  conReset();
  conWrite("Encrypting: 0 %");
  ProgressSpot spot = {13, conWhereY(), 0};
  CipherState st = {1, 2, 3, 4, 5, 6, 0, 0};
  DataPassResult r = runDataPass(DATA_ENCRYPT, input, output, &st, kLength, &spot);
  conFlush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  conReset();
  close(input);
  close(output);
  EXPECT_EQ(r, DATA_PASS_OK);

  std::string s;
  char buf[4096];
  ssize_t n;
  lseek(sink, 0, SEEK_SET);
  while ((n = read(sink, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  return s;
}

std::vector<int> figuresIn(const std::string& out) {
  std::vector<int> v;
  static const std::regex figure("([0-9]+) %");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), figure); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi((*it)[1]));
  return v;
}

std::vector<int> figuresOfEveryBlock() {
  std::vector<int> v = {0};
  for (int b = 1; b <= kLength / kBlockSize; b++) v.push_back(progressPercent(kLength, int64_t(b) * kBlockSize));
  return v;
}

std::vector<int> figuresThatChange() {
  std::vector<int> v;
  for (int f : figuresOfEveryBlock())
    if (v.empty() || f != v.back()) v.push_back(f);
  return v;
}

// 1 GiB would otherwise print some 18,000 figures, most of them "99 %" again.
TEST(DataPassProgress, RedirectedOutputGetsOnlyTheFiguresThatChange) {
  char path[] = "/tmp/vrn-progress-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  std::string out = passWithStdout(fd, fd);
  close(fd);
  ASSERT_GT(figuresThatChange().size(), 50u);
  ASSERT_LT(figuresThatChange().size(), figuresOfEveryBlock().size());
  EXPECT_EQ(figuresIn(out), figuresThatChange());
}

TEST(DataPassProgress, TerminalGetsOnlyTheFiguresThatChange) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios t;
  tcgetattr(slave, &t);
  t.c_oflag &= ~tcflag_t(OPOST);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string out = passWithStdout(slave, master);
  close(slave);
  close(master);
  EXPECT_EQ(figuresIn(out), figuresThatChange());
}

}  // namespace
