// Every program started with closed standard streams (<&-, >&-): nothing it opens
// takes their place, a closed input reads as end of input, and every run ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "vrn_test_support.h"

namespace {

const std::string kDist = VRN_DIST_DIR;

TEST(ClosedStreams, VrnReadsAClosedInputAsEndOfInput) {
  TempDir dir;
  writeFile(dir / "h.txt", "hello");
  for (std::vector<int> closed : {std::vector<int>{0}, {0, 2}}) {
    RunResult e = runVrn({"e", "h.txt"}, {.cwd = dir.path, .closed = closed});
    EXPECT_EQ(e.out, bannerText() + "\nCreating archive H.VRN.\n\nEnter password: \n\nProgram aborted !\n");
    EXPECT_EQ(e.status, 1);
    EXPECT_FALSE(fileExists(dir / "H.VRN"));
  }
  RunResult both = runVrn({"e", "h.txt"}, {.cwd = dir.path, .closed = {0, 1}});
  EXPECT_EQ(both.status, 1);
  EXPECT_FALSE(fileExists(dir / "H.VRN"));
}

// Without standard output the messages go nowhere, and nowhere else: the archive and
// the restored file hold exactly their bytes.
TEST(ClosedStreams, VrnWithoutOutputStillDoesItsJob) {
  TempDir dir;
  std::string data = randomBytes(150000, 12);
  writeFile(dir / "h.txt", data);
  for (std::vector<int> closed : {std::vector<int>{1}, {1, 2}}) {
    RunResult e = runVrn({"e", "h.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n", .closed = closed});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(readFile(dir / "H.VRN").size(), data.size() + 44);
    ASSERT_EQ(rename((dir / "h.txt").c_str(), (dir / "orig").c_str()), 0);
    RunResult d = runVrn({"d", "H.VRN"}, {.cwd = dir.path, .input = "secret\n", .closed = closed});
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(readFile(dir / "H.TXT"), data);
    ASSERT_EQ(unlink((dir / "H.VRN").c_str()), 0);
    ASSERT_EQ(rename((dir / "H.TXT").c_str(), (dir / "h.txt").c_str()), 0);
    ASSERT_EQ(unlink((dir / "orig").c_str()), 0);
  }
}

TEST(ClosedStreams, TheOtherProgramsEnd) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"VRN_AUTH.EXE", {}, 0},
      {"vrn-pkg", {"dump", kDist + "/VRN_DOC.EXE"}, 0},
      {"VRN_DOC.EXE", {}, 0},  // its output is no terminal: it writes the manual's text there
  };
  for (const Case& c : cases) {
    for (std::vector<int> closed : {std::vector<int>{0}, {1}, {0, 1}, {0, 1, 2}}) {
      RunResult r = runVrn(c.args, {.cwd = kDist, .program = kDist + "/" + c.program, .closed = closed});
      EXPECT_EQ(r.status, c.status) << c.program << " closed " << closed.size() << " signal " << r.signal;
      bool outputClosed = std::find(closed.begin(), closed.end(), 1) != closed.end();
      if (!outputClosed && c.program == "VRN_AUTH.EXE")
        EXPECT_NE(r.out.find("Checking VRN_DOC.EXE       File unmodified."), std::string::npos) << r.out;
    }
  }
}

// The viewer started with <&- on a terminal takes its keys from that terminal.
TEST(ClosedStreams, ViewerWithoutInputReadsTheTerminal) {
  TempDir dir;
  PtySession s = startOnPty({}, dir.path, "C.UTF-8", kDist + "/VRN_DOC.EXE", true);
  ASSERT_TRUE(expectText(&s, "Page 1 of")) << testing::PrintToString(s.out);
  size_t from = s.out.size();
  sendKeys(&s, "\x1b[6~");  // Page Down
  EXPECT_TRUE(expectText(&s, "1  WHAT VARKELON IS FOR", from)) << testing::PrintToString(s.out.substr(from));
  sendKeys(&s, "\x1b");
  int signal = 0;
  EXPECT_EQ(finishPty(&s, &signal), 0) << signal;
}

}  // namespace
