// The command line of VRN.EXE: banner, usage, names, the self-check and the
// self-rename, run as a user runs the sealed program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "vrn_test_support.h"

namespace {

// Each test starts the program in a fresh temporary directory through runVrn and compares its
// whole output and, in most cases, its exit status. Status 2 marks a command line that is refused
// as such, status 1 a missing input or a changed program. The last three tests run a private copy
// of the program, because a run may rename the file it was started from.
const std::string kUsage =
    "\nUsage: VRN <command> <infile> [<outfile>]\n\nCommands:\n\nE - Encrypt file\nD - Decrypt file\nI - Show "
    "archive info\n";

TEST(VrnDriver, WrongArgumentCountPrintsBannerAndUsage) {
  TempDir dir;
  // Two or three arguments are valid since the outfile is optional, so 0, 1 and 4 are the counts
  // to refuse.
  const std::vector<std::vector<std::string>> lines = {{}, {"E"}, {"E", "ONE", "TWO", "THREE"}};
  for (const auto& args : lines) {
    RunResult r = runVrn(args, {.cwd = dir.path});
    EXPECT_EQ(r.out, bannerText() + kUsage) << args.size();
    EXPECT_EQ(r.status, 2);
  }
}

TEST(VrnDriver, UnknownCommandIsShownUppercased) {
  TempDir dir;
  writeFile(dir / "data.txt", "x");
  // "ee" shows that a valid first letter is not enough, and "" leaves nothing after the colon. The
  // input exists, so a missing file cannot be the cause of the message.
  for (const char* cmd : {"encrypt", "x", "ee", ""}) {
    RunResult r = runVrn({cmd, "data.txt"}, {.cwd = dir.path});
    std::string shown = cmd;
    for (auto& c : shown) c = char(toupper(c));
    EXPECT_EQ(r.out, bannerText() + "\nUnknown option: " + shown + "\n") << cmd;
    EXPECT_EQ(r.status, 2);
  }
}

TEST(VrnDriver, ArchiveNamedLikeTheInputIsRefusedBeforeTheExistenceTest) {
  TempDir dir;
  // Without an outfile the archive name comes from the last path component in upper case:
  // "c:\\x\\data.vrn" gives DATA.VRN, the input's own name. None of these files exists, yet the
  // name clash is what gets reported.
  for (const char* infile : {"DATA.VRN", "c:\\x\\data.vrn", "/nowhere/Data.Vrn"}) {
    RunResult r = runVrn({"e", infile}, {.cwd = dir.path});
    EXPECT_EQ(r.out, bannerText() + "\nInfile and outfile must have different names !\n") << infile;
    EXPECT_EQ(r.status, 2);
  }
  RunResult r = runVrn({"E", "DATA.TXT", "data.vrn"}, {.cwd = dir.path});
  EXPECT_EQ(r.out, bannerText() + "\nFile DATA.TXT does not exist !\n");  // DATA.VRN vs DATA.TXT: fine
}

TEST(VrnDriver, MissingInputIsNamedAsTypedUppercased) {
  TempDir dir;
  for (const char* cmd : {"e", "D", "i"}) {
    RunResult r = runVrn({cmd, "sub/nothere.txt"}, {.cwd = dir.path});
    EXPECT_EQ(r.out, bannerText() + "\nFile SUB/NOTHERE.TXT does not exist !\n") << cmd;
    EXPECT_EQ(r.status, 1);
  }
}

TEST(VrnDriver, ChangedProgramRefusesToRun) {
  TempDir dir;
  std::string image = readFile(distProgram());
  ASSERT_GT(image.size(), 1000u);
  std::string changedByte = image;
  // One flipped bit keeps the length the same, while the other two variants change the length.
  changedByte[unusedProgramByte(image)] ^= 0x01;
  std::string appended = image + "x";
  std::string unsealed = image.substr(0, image.size() - 4);
  for (const std::string* variant : {&changedByte, &appended, &unsealed}) {
    std::string path = dir / "VRN.EXE";
    unlink(path.c_str());
    writeFile(path, *variant);
    chmod(path.c_str(), 0755);
    RunResult r = runVrn({"I", "X"}, {.cwd = dir.path, .program = path});
    // No banner precedes this message, so the self-check must come before any other output.
    EXPECT_EQ(r.out, "\nEXE file modified !\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(VrnDriver, RenamesItselfAndCarriesOn) {
  TempDir dir;
  std::string image = readFile(distProgram());
  std::string copy = dir / "vrn-copy";
  writeFile(copy, image);
  chmod(copy.c_str(), 0755);
  // With a separate working directory, the last check can tell the program's own directory from
  // the current one.
  TempDir work;
  RunResult r = runVrn({}, {.cwd = work.path, .program = copy});
  EXPECT_EQ(r.out, bannerText() + kUsage);
  EXPECT_FALSE(fileExists(copy));
  EXPECT_EQ(readFile(dir / "VRN.EXE"), image);
  EXPECT_FALSE(fileExists(work / "VRN.EXE"));  // its own directory, not the current one
}

TEST(VrnDriver, RenameNeverReplacesAnExistingFile) {
  TempDir dir;
  std::string image = readFile(distProgram());
  std::string copy = dir / "other.exe";
  writeFile(copy, image);
  chmod(copy.c_str(), 0755);
  // The lower-case name must block the rename too, even where the file system would accept VRN.EXE
  // beside it.
  writeFile(dir / "vrn.exe", "someone else's file");
  RunResult r = runVrn({}, {.cwd = dir.path, .program = copy});
  EXPECT_EQ(r.out, bannerText() + kUsage);
  EXPECT_EQ(readFile(copy), image);
  EXPECT_EQ(readFile(dir / "vrn.exe"), "someone else's file");
  EXPECT_FALSE(fileExists(dir / "VRN.EXE"));
}

TEST(VrnDriver, StartedThroughALinkRenamesTheRealFile) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  std::string real = dir / "real/vrn14";
  writeFile(real, readFile(distProgram()));
  chmod(real.c_str(), 0755);
  // The link already bears the final name, so only resolving it to real/vrn14 leads to a rename.
  ASSERT_EQ(symlink(real.c_str(), (dir / "VRN.EXE").c_str()), 0);
  RunResult r = runVrn({}, {.cwd = dir.path, .program = (dir / "VRN.EXE")});
  // This is the usage status for a run without arguments, so the program carried on after
  // renaming.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(fileExists(dir / "real/VRN.EXE"));
  EXPECT_FALSE(fileExists(real));
}

}  // namespace
