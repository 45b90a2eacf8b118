// The ARM packages as a reader on a Raspberry Pi or an ARM server meets them, run under
// qemu-user: static programs of the right architecture, archives made and restored,
// also with the x86-64 package both ways, the checker's verdict, the manual in the
// viewer, and a document that vrn-pkg builds for the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/package_places.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"

namespace {

using vrn_test::PrintTo;

struct ArmTarget {
  const char* name;      // as vrn-pkg --target and the dist folder name it
  const char* qemu;      // the emulator
  const char* machine;   // what file(1) says of the architecture
  const char* platform;  // the manual's cover
};

const ArmTarget kTargets[] = {
    {"linux_aarch64", "qemu-aarch64-static", "ARM aarch64", "Varkelon 1.4 for Linux on 64-bit ARM"},
    {"linux_armhf", "qemu-arm-static", "ARM, EABI5", "Varkelon 1.4 for Linux on 32-bit ARM"},
};

std::string targetName(const ArmTarget& t) {
  std::string n = t.name;
  n[n.find('_')] = '-';
  return n;
}

std::string distOf(const ArmTarget& t) { return std::string(VRN_BUILD_DIR) + "/dist-" + targetName(t); }

class Arm : public testing::TestWithParam<ArmTarget> {
 protected:
  void SetUp() override {
    const ArmTarget& t = GetParam();
    VRN_REQUIRE(runShell(std::string("command -v ") + t.qemu + " >/dev/null") == 0,
                std::string(t.qemu) + " is needed (apt-get install qemu-user-static)");
    VRN_REQUIRE(fileExists(distOf(t) + "/VRN.EXE"), "the " + targetName(t) + " package is needed (make linux-arm)");
    arm_ = placePackage(distOf(t), armDir_.path, t.qemu);
    host_ = placePackage(VRN_DIST_DIR, hostDir_.path, "");
    ready_ = true;
  }
  TempDir armDir_, hostDir_;
  PackagePlace arm_, host_;
  bool ready_ = false;
};

TEST_P(Arm, StaticProgramsOfTheTarget) {
  ASSERT_TRUE(ready_);
  for (const char* p : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE", "vrn_doc.bare", "vrn_auth.bare"}) {
    std::string out;
    ASSERT_EQ(runShell("file -b " + shellQuote(distOf(GetParam()) + "/" + p), &out), 0) << out;
    EXPECT_NE(out.find(GetParam().machine), std::string::npos) << p << ": " << out;
    bool isStatic =
        out.find("statically linked") != std::string::npos || out.find("static-pie linked") != std::string::npos;
    EXPECT_TRUE(isStatic) << p << ": " << out;
  }
}

// E, I and D on the target alone, across the data pass's block edges.
TEST_P(Arm, EncryptInfoDecrypt) {
  ASSERT_TRUE(ready_);
  for (size_t size : {size_t(0), size_t(59999), size_t(60001), size_t(3 * 60000 + 17)}) {
    std::string data = pseudoRandom(size, uint32_t(size) + 3);
    writeFile(armDir_ / "data.bin", data);
    std::string out;
    ASSERT_EQ(runPlaced(arm_, "VRN.EXE", "E data.bin", "pw one\npw one\n", &out), 0) << out;
    ASSERT_EQ(runPlaced(arm_, "VRN.EXE", "I DATA.VRN", "", &out), 0) << out;
    EXPECT_NE(out.find("DATA.BIN"), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(size)), std::string::npos) << out;
    ASSERT_EQ(runShell("rm " + shellQuote(armDir_ / "data.bin")), 0);
    ASSERT_EQ(runPlaced(arm_, "VRN.EXE", "D DATA.VRN", "pw one\n", &out), 0) << out;
    EXPECT_TRUE(readFile(armDir_ / "DATA.BIN") == data) << size;
    ASSERT_EQ(runShell("rm " + shellQuote(armDir_ / "DATA.BIN") + " " + shellQuote(armDir_ / "DATA.VRN")), 0);
  }
}

TEST_P(Arm, ArchivesPassBothWaysWithX86) {
  ASSERT_TRUE(ready_);
  std::string data = pseudoRandom(200000, 11);
  EXPECT_TRUE(passArchive(host_, arm_, data) == data) << "x86-64 to " << targetName(GetParam());
  EXPECT_TRUE(passArchive(arm_, host_, data) == data) << targetName(GetParam()) << " to x86-64";
}

// A file dated after 2038 (DOS dates reach 2107): its date read on one side and set on
// the other, also by the 32-bit target.
TEST_P(Arm, DatesPast2038GoBothWays) {
  ASSERT_TRUE(ready_);
  const time_t stamp = 4084005600;  // 2099-06-01 10:00:00 UTC, an even second
  for (int toArm = 0; toArm < 2; toArm++) {
    const PackagePlace& from = toArm ? host_ : arm_;
    const PackagePlace& to = toArm ? arm_ : host_;
    writeFile(from.work + "/late.txt", "late\n");
    struct utimbuf times = {stamp, stamp};
    ASSERT_EQ(utime((from.work + "/late.txt").c_str(), &times), 0);
    std::string out;
    ASSERT_EQ(runPlaced(from, "VRN.EXE", "E late.txt", "pw\npw\n", &out), 0) << out;
    ASSERT_EQ(rename((from.work + "/LATE.VRN").c_str(), (to.work + "/LATE.VRN").c_str()), 0);
    ASSERT_EQ(runPlaced(to, "VRN.EXE", "D LATE.VRN", "pw\n", &out), 0) << out;
    struct stat st;
    ASSERT_EQ(stat((to.work + "/LATE.TXT").c_str(), &st), 0) << out;
    EXPECT_EQ(st.st_mtime, stamp) << (toArm ? "x86-64 to " : "to x86-64 from ") << targetName(GetParam());
    for (const std::string& f : {from.work + "/late.txt", to.work + "/LATE.VRN", to.work + "/LATE.TXT"})
      unlink(f.c_str());
  }
}

TEST_P(Arm, WrongPasswordIsTold) {
  ASSERT_TRUE(ready_);
  writeFile(armDir_ / "note.txt", "a note\n");
  std::string out;
  ASSERT_EQ(runPlaced(arm_, "VRN.EXE", "E note.txt", "right\nright\n", &out), 0) << out;
  ASSERT_EQ(runShell("rm " + shellQuote(armDir_ / "note.txt")), 0);
  EXPECT_EQ(runPlaced(arm_, "VRN.EXE", "D NOTE.VRN", "wrong\n", &out), 1) << out;
  EXPECT_NE(out.find("Incorrect password"), std::string::npos) << out;
  EXPECT_FALSE(fileExists(armDir_ / "NOTE.TXT"));
}

TEST_P(Arm, CheckerFindsThePackageIntact) {
  ASSERT_TRUE(ready_);
  expectPackageIntact(arm_);
  // And a changed program is found.
  std::string vrn = readFile(armDir_ / "VRN.EXE");
  vrn[vrn.size() / 2] ^= 1;
  writeFile(armDir_ / "VRN.EXE", vrn, 0755);
  std::string out;
  EXPECT_EQ(runPlaced(arm_, "VRN_AUTH.EXE", "", "", &out), 1) << out;
  EXPECT_NE(out.find("Checking VRN.EXE           File modified !"), std::string::npos) << out;
}

TEST_P(Arm, ViewerShowsTheManual) {
  ASSERT_TRUE(ready_);
  VRN_REQUIRE(haveTmux(), "tmux is needed");
  expectManualShown(arm_, GetParam().platform, true, 600);
}

// vrn-pkg of the build machine builds a document for the target from its bare viewer.
TEST_P(Arm, DocumentBuiltForTheTarget) {
  ASSERT_TRUE(ready_);
  VRN_REQUIRE(haveTmux(), "tmux is needed");
  TempDir dir;
  writeFile(dir / "notes.md", "# Field notes\n\nThe *pump* at the north well runs again.\n");
  std::string out;
  ASSERT_EQ(
      runShell("cd " + shellQuote(dir.path) + " && " + shellQuote(std::string(VRN_DIST_DIR) + "/vrn-pkg") +
                   " doc --target " + targetName(GetParam()) + " --markdown --title Notes --out NOTES.EXE notes.md",
               &out),
      0)
      << out;
  ASSERT_EQ(runShell("file -b " + shellQuote(dir / "NOTES.EXE"), &out), 0);
  EXPECT_NE(out.find(GetParam().machine), std::string::npos) << out;
  TmuxSession s(80, 25,
                "cd " + shellQuote(dir.path) + " && " + GetParam().qemu + " ./NOTES.EXE; echo EXIT=$?; sleep 600",
                "vrnarm");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.waitFor("Page 1 of", 600)) << s.screen();
  EXPECT_NE(s.screen().find("The pump at the north well runs again."), std::string::npos) << s.screen();
  s.keys("Escape");
  EXPECT_TRUE(s.waitFor("EXIT=0")) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Targets, Arm, testing::ValuesIn(kTargets), CaseName());

}  // namespace
