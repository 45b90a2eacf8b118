// --version and --help of the four programs: the versions and date of the build, the
// usage, status 0, and nothing else done: no self-check, no rename, no banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/support/process.h"

namespace {

const std::string kDist = VRN_DIST_DIR;

struct Program {
  const char* file;
  const char* version;
  const char* usage;  // the start of --help
};
const Program kPrograms[] = {
    {"VRN.EXE", VRN_VERSION_TEXT, "Usage: VRN.EXE <command> <infile> [<outfile>]\n"},
    {"VRN_DOC.EXE", VRN_VIEWER_VERSION_TEXT, "Usage: VRN_DOC.EXE\n"},
    {"VRN_AUTH.EXE", VRN_VERSION_TEXT, "Usage: VRN_AUTH.EXE\n"},
    {"vrn-pkg", VRN_VERSION_TEXT, "usage: vrn-pkg doc --out FILE"},
};

TEST(InfoOptions, VersionAndHelpOfEachProgram) {
  TempDir work;
  for (const Program& p : kPrograms) {
    RunResult v = runIn(work.path, {kDist + "/" + p.file, "--version"});
    EXPECT_EQ(v.out,
              std::string(p.file) + " " + p.version + " (Varkelon " VRN_VERSION_TEXT ", " VRN_RELEASE_DATE_TEXT ")\n");
    EXPECT_EQ(v.status, 0) << p.file;
    EXPECT_EQ(v.err, "") << p.file;
    RunResult h = runIn(work.path, {kDist + "/" + p.file, "--help"});
    EXPECT_EQ(h.out.rfind(p.usage, 0), 0u) << p.file << ":\n" << h.out;
    EXPECT_NE(h.out.find("--version | --help"), std::string::npos) << h.out;
    EXPECT_EQ(h.status, 0) << p.file;
  }
  EXPECT_TRUE(listDir(work.path).empty());
}

// The banners print the same version and date.
TEST(InfoOptions, BannersAgreeWithVersion) {
  TempDir work;
  RunResult vrn = runIn(work.path, {kDist + "/VRN.EXE"});
  EXPECT_NE(vrn.out.find("\nVarkelon " VRN_VERSION_TEXT " - Varkelon Project - " VRN_RELEASE_DATE_TEXT "\n"),
            std::string::npos)
      << vrn.out;
  EXPECT_EQ(vrn.status, 2);
}

// A damaged copy under another name still says what it is, and stays as it is; without
// the option it refuses to run as before.
TEST(InfoOptions, AnsweredBeforeTheSelfCheckAndTheRename) {
  for (const char* file : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"}) {
    TempDir work;
    std::vector<uint8_t> bytes = readBytes(kDist + "/" + file);
    ASSERT_GT(bytes.size(), 100u);
    bytes[unusedProgramByte(std::string(bytes.begin(), bytes.end()))] ^= 0x01;
    writeBytes(work / "copy", bytes);
    RunResult v = runIn(work.path, {work / "copy", "--version"});
    EXPECT_EQ(v.status, 0) << file;
    EXPECT_EQ(v.out.rfind(file, 0), 0u) << v.out;
    EXPECT_EQ(v.out.find("modified"), std::string::npos) << v.out;
    EXPECT_EQ(listDir(work.path), std::vector<std::string>{"copy"}) << file;
  }
  TempDir work;
  std::vector<uint8_t> bytes = readBytes(kDist + "/VRN.EXE");
  bytes[unusedProgramByte(std::string(bytes.begin(), bytes.end()))] ^= 0x01;
  writeBytes(work / "VRN.EXE", bytes);
  RunResult plain = runIn(work.path, {work / "VRN.EXE", "e", "x"});
  EXPECT_EQ(plain.out, "\nEXE file modified !\n");
  EXPECT_EQ(plain.status, 1);
}

// Only the first argument is an option: elsewhere it is a file name, as DOS has it.
TEST(InfoOptions, OnlyTheFirstArgument) {
  TempDir work;
  RunResult r = runIn(work.path, {kDist + "/VRN.EXE", "e", "--version"});
  EXPECT_NE(r.out.find("\nFile --VERSION does not exist !\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
  RunResult u = runIn(work.path, {kDist + "/VRN.EXE", "-version", "x"});
  EXPECT_NE(u.out.find("\nUnknown option: -VERSION\n"), std::string::npos) << u.out;
  EXPECT_EQ(u.status, 2);
}

// The viewer and the checker take no arguments: any other one is refused with one line
// on standard error and status 2, before anything else (no page, no check, no rename).
TEST(InfoOptions, ProgramsWithoutArgumentsRefuseAnyOther) {
  TempDir work;
  const struct {
    const char* file;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"VRN_DOC.EXE", {"/etc/passwd"}, "VRN_DOC.EXE takes no arguments; documents are built with vrn-pkg doc\n"},
      {"VRN_DOC.EXE", {"--version", "x"}, nullptr},
      {"VRN_DOC.EXE", {"-h"}, "VRN_DOC.EXE takes no arguments; documents are built with vrn-pkg doc\n"},
      {"VRN_AUTH.EXE", {"--bogus"}, "VRN_AUTH.EXE takes no arguments; it checks the files in the current folder\n"},
      {"VRN_AUTH.EXE", {""}, "VRN_AUTH.EXE takes no arguments; it checks the files in the current folder\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kDist + "/" + c.file};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = runIn(work.path, argv);
    if (c.line == nullptr) {
      EXPECT_EQ(r.status, 0) << c.file;  // --version answers as the first argument
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.file << " " << c.args[0];
    EXPECT_EQ(r.err, c.line) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
  }
  EXPECT_TRUE(listDir(work.path).empty());
}

}  // namespace
