// vrn-pkg doc --target and auth --target: the bare program of the named platform, from
// where vrn-pkg was built (dist-NAME/ beside its dist/) or installed (NAME/ beside it),
// and a message naming the folder where it is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using vrn_test::PrintTo;

const std::string kDist = VRN_DIST_DIR;

// A copy of vrn-pkg in `folder` (made with its parents), so that it finds its programs
// where that layout puts them.
std::string placeTool(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::string tool = folder + "/vrn-pkg";
  writeBytes(tool, readBytes(kDist + "/vrn-pkg"));
  return tool;
}

// The host's bare program with one unused byte changed: a stand-in for another
// platform's, told from the host's by its bytes.
std::string otherBuild(const std::string& bare) {
  std::string image = readFile(kDist + "/" + bare);
  image[unusedProgramByte(image)] ^= 0x5A;
  return image;
}

void placeProgram(const std::string& folder, const std::string& bare, const std::string& image) {
  std::filesystem::create_directories(folder);
  writeFile(folder + "/" + bare, image, 0755);
}

struct LayoutCase {
  const char* name;
  const char* toolFolder;    // below the temporary folder
  const char* targetFolder;  // where the layout keeps linux-aarch64's programs
};

const LayoutCase kLayouts[] = {
    {"build_tree", "build/dist", "build/dist-linux-aarch64"},
    {"installed", "usr/lib/varkelon", "usr/lib/varkelon/linux-aarch64"},
};

class PkgTarget : public testing::TestWithParam<LayoutCase> {};

TEST_P(PkgTarget, DocTakesTheTargetsViewer) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  std::string tool = placeTool(dir / c.toolFolder);
  std::string viewer = otherBuild("vrn_doc.bare");
  placeProgram(dir / c.targetFolder, "vrn_doc.bare", viewer);
  writeFile(dir / "doc.txt", "Hello\n");
  RunResult r = runIn(dir.path, {tool, "doc", "--target", "linux-aarch64", "--out", "D.EXE", "doc.txt"}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string doc = readFile(dir / "D.EXE");
  ASSERT_GT(doc.size(), viewer.size());
  // The image is the target's viewer up to its seal record; the host's differs there.
  size_t at = unusedProgramByte(viewer);
  EXPECT_EQ(doc[at], viewer[at]);
}

TEST_P(PkgTarget, AuthTakesTheTargetsChecker) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  std::string tool = placeTool(dir / c.toolFolder);
  std::string checker = otherBuild("vrn_auth.bare");
  placeProgram(dir / c.targetFolder, "vrn_auth.bare", checker);
  std::filesystem::create_directories(dir / "pkg");
  writeFile(dir / "pkg/VRN.EXE", readFile(kDist + "/VRN.EXE"), 0755);
  writeFile(dir / "pkg/VRN_DOC.EXE", readFile(kDist + "/VRN_DOC.EXE"), 0755);
  RunResult r = runIn(dir.path, {tool, "auth", "--target", "linux-aarch64", "pkg"}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string made = readFile(dir / "pkg/VRN_AUTH.EXE");
  size_t at = unusedProgramByte(checker);
  ASSERT_GT(made.size(), at);
  EXPECT_EQ(made[at], checker[at]);
}

TEST_P(PkgTarget, MissingTargetNamesItsFolder) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  std::string tool = placeTool(dir / c.toolFolder);
  writeFile(dir / "doc.txt", "Hello\n");
  RunResult r = runIn(dir.path, {tool, "doc", "--target", "linux-aarch64", "--out", "D.EXE", "doc.txt"}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("--target linux-aarch64: no programs built for it: " + (dir / c.targetFolder) + " is missing"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fileExists(dir / "D.EXE"));
  std::filesystem::create_directories(dir / "pkg");
  r = runIn(dir.path, {tool, "auth", "--target", "linux-aarch64", "pkg"}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find((dir / c.targetFolder) + " is missing"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PkgTarget, testing::ValuesIn(kLayouts), CaseName());

// The host's own target is the bare viewer beside vrn-pkg, in either layout.
TEST(PkgTargetHost, OwnTargetIsBesideTheTool) {
  TempDir dir;
  // One epoch, so that one document gives one file.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  writeFile(dir / "doc.txt", "Hello\n");
  RunResult r =
      runIn(dir.path, {kDist + "/vrn-pkg", "doc", "--target", "linux-x86_64", "--out", "D.EXE", "doc.txt"}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  RunResult viaViewer = runIn(
      dir.path, {kDist + "/vrn-pkg", "doc", "--viewer", kDist + "/vrn_doc.bare", "--out", "V.EXE", "doc.txt"}, true);
  ASSERT_EQ(viaViewer.status, 0) << viaViewer.out;
  EXPECT_TRUE(readFile(dir / "D.EXE") == readFile(dir / "V.EXE"));
}

TEST(PkgTargetHost, UnknownTargetAndBothSourcesAreUsageErrors) {
  TempDir dir;
  writeFile(dir / "doc.txt", "Hello\n");
  const std::vector<std::vector<std::string>> calls = {
      {"doc", "--target", "linux-mips", "--out", "D.EXE", "doc.txt"},
      {"doc", "--target", "linux-armhf", "--viewer", kDist + "/vrn_doc.bare", "--out", "D.EXE", "doc.txt"},
      {"auth", "--target", "dos", "."},
      {"auth", "--target", "linux-armhf", "--checker", kDist + "/vrn_auth.bare", "."},
  };
  for (const auto& call : calls) {
    std::vector<std::string> argv = {kDist + "/vrn-pkg"};
    argv.insert(argv.end(), call.begin(), call.end());
    RunResult r = runIn(dir.path, argv, true);
    EXPECT_EQ(r.status, 2) << call[2] << ": " << r.out;
    EXPECT_FALSE(fileExists(dir / "D.EXE"));
  }
}

}  // namespace
