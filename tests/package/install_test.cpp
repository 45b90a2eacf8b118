// make install as a user would run it: the package copied into a temporary PREFIX and
// every program started through its link in PREFIX/bin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/version.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// Installs the built package into a temporary prefix once and lets the Install tests share that
// tree, with the files in lib/varkelon and the links in bin. The tests first compare the tree with
// the built package, then start programs through the links to see that they still work and find
// their package files. InstallStaged stands apart and makes its own install under a stage folder.
const std::string kDist = VRN_DIST_DIR;

class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, because googletest builds a new fixture object for each test while this set-up runs
    // once for the suite.
    prefix_ = new TempDir;
    install_ =
        new RunResult(runIn("/", {VRN_CMAKE_COMMAND, "--install", VRN_BUILD_DIR, "--prefix", prefix_->path}, true));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // A fatal failure here keeps the test body from running, so a failed install is reported with
  // its output instead of as missing files.
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out; }
  static std::string lib() { return prefix_->path + "/lib/varkelon"; }
  static std::string bin() { return prefix_->path + "/bin"; }
  static TempDir* prefix_;
  static RunResult* install_;
};
TempDir* Install::prefix_ = nullptr;
RunResult* Install::install_ = nullptr;

TEST_F(Install, PackageFolderIsCopiedByteForByte) {
  for (const char* f : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE", "vrn-pkg", "vrn_doc.bare", "vrn_auth.bare"}) {
    std::vector<uint8_t> shipped = readBytes(kDist + "/" + f);
    // Two empty reads would compare equal below, so the shipped file must have content first.
    ASSERT_FALSE(shipped.empty()) << f;
    EXPECT_EQ(readBytes(lib() + "/" + f), shipped) << f;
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
    // equivalent follows the link and compares file identity, so the stored path may be relative
    // or absolute. With ec it returns false on an error instead of throwing.
    EXPECT_TRUE(fs::equivalent(p, lib() + "/" + l.target, ec)) << p;
  }
}

TEST_F(Install, CheckerThroughItsLinkFindsThePackageIntact) {
  // Runs in the package folder while the program's own path lies in bin. The whole output is
  // compared, so the order of the three files counts too.
  RunResult r = runIn(lib(), {bin() + "/vrn_auth"});
  EXPECT_EQ(r.out, "\nVarkelon " VRN_VERSION_TEXT
                   " Integrity Checker\n\nChecking VRN.EXE           File unmodified."
                   "\nChecking VRN_AUTH.EXE      File unmodified.\nChecking VRN_DOC.EXE       File unmodified.\n");
  EXPECT_EQ(r.status, 0);
  // Neither the link nor the real file was renamed.
  struct stat st;
  EXPECT_EQ(lstat((bin() + "/vrn_auth").c_str(), &st), 0);
  EXPECT_NE(lstat((bin() + "/VRN_AUTH.EXE").c_str(), &st), 0);
}

TEST_F(Install, ArchiveToolThroughItsLinkPassesItsSelfCheck) {
  // Started in the prefix, which is neither the folder of the link nor that of the real file.
  RunResult r = runIn(prefix_->path, {bin() + "/vrn"});
  EXPECT_EQ(r.out.find("EXE file modified"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Varkelon " VRN_VERSION_TEXT), std::string::npos) << r.out;
  struct stat st;
  EXPECT_EQ(lstat((bin() + "/vrn").c_str(), &st), 0);
  EXPECT_NE(lstat((bin() + "/VRN.EXE").c_str(), &st), 0);
}

TEST_F(Install, ViewerThroughItsLinkShowsTheManual) {
  RunResult r = runInTerminal(prefix_->path, bin() + "/vrn_doc", "\x1b");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("THE VARKELON MANUAL"), std::string::npos);
  EXPECT_NE(r.out.find("Check the package with VRN_AUTH.EXE."), std::string::npos);
}

// The publisher's tool finds the bare checker beside its real file, not beside the link.
TEST_F(Install, PublisherToolThroughItsLinkMakesTheChecker) {
  // Holds only the two programs, without the bare checker or a finished VRN_AUTH.EXE, so the
  // checker compared at the end must have been made by this run.
  TempDir work;
  std::error_code ec;
  fs::copy_file(lib() + "/VRN.EXE", work.path + "/VRN.EXE", ec);
  fs::copy_file(lib() + "/VRN_DOC.EXE", work.path + "/VRN_DOC.EXE", ec);
  ASSERT_FALSE(ec);
  RunResult r = runIn(work.path, {bin() + "/vrn-pkg", "auth", work.path}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readBytes(work.path + "/VRN_AUTH.EXE"), readBytes(lib() + "/VRN_AUTH.EXE"));
}

}  // namespace

namespace {

// Staged installs (DESTDIR) put everything under the stage with links that still work
// once the tree is moved into place; installing again over an install is fine.
TEST(InstallStaged, DestdirAndReinstall) {
  TempDir stage;
  // DESTDIR is an environment variable that cmake puts in front of the prefix, hence the shell
  // command; the files land in the stage's opt/varkelon.
  std::string cmd = std::string("DESTDIR='") + stage.path + "' '" + VRN_CMAKE_COMMAND + "' --install '" +
                    VRN_BUILD_DIR + "' --prefix /opt/varkelon";
  for (int round = 0; round < 2; round++) {
    RunResult r = runIn("/", {"/bin/sh", "-c", cmd}, true);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::string root = stage.path + "/opt/varkelon";
  EXPECT_EQ(readBytes(root + "/lib/varkelon/VRN_AUTH.EXE"), readBytes(kDist + "/VRN_AUTH.EXE"));
  std::error_code ec;
  // read_symlink returns the stored text. It must be relative to bin, because an absolute path
  // would either name the stage or lead outside it before the tree is moved.
  EXPECT_EQ(fs::read_symlink(root + "/bin/vrn_auth", ec), fs::path("../lib/varkelon/VRN_AUTH.EXE"));
  RunResult r = runIn(root + "/lib/varkelon", {root + "/bin/vrn_auth"});
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
