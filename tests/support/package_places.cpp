/*
 * Builds shell command lines that start a package's programs in their own folder, and checks what
 * comes back. One command builder serves both the piped runs and the terminal session, so a
 * launcher such as an emulator applies to both. The archive check carries bytes through two
 * places, which may be the same folder, and cleans up its results as it goes.
 */
#include "tests/support/package_places.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_session.h"

namespace {

const char* const kPrograms[] = {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"};

// The folder is quoted, but launch and args are left for the shell to split: "cd '/w' &&
// qemu-aarch64-static ./VRN.EXE E data.bin".
std::string commandIn(const PackagePlace& place, const std::string& program, const std::string& args) {
  return "cd " + shellQuote(place.work) + " && " + place.launch + (place.launch.empty() ? "" : " ") + "./" + program +
         (args.empty() ? "" : " " + args);
}

}  // namespace

PackagePlace placePackage(const std::string& dist, const std::string& work, const std::string& launch) {
  std::filesystem::create_directories(work);
  for (const char* p : kPrograms) writeBytes(work + "/" + p, readBytes(dist + "/" + p));
  return {work, launch};
}

int runPlaced(const PackagePlace& place, const std::string& program, const std::string& args, const std::string& input,
              std::string* out) {
  // The command holds a cd and an &&, so it needs a shell under timeout and is quoted once more
  // for it. The pipeline's status is that of timeout, which passes on the program's own or gives
  // 124 after 300 seconds. With '%s', percent signs and backslashes in input arrive unchanged.
  return runShell(
      "printf '%s' " + shellQuote(input) + " | timeout 300 sh -c " + shellQuote(commandIn(place, program, args)), out);
}

std::string passArchive(const PackagePlace& from, const PackagePlace& to, const std::string& data) {
  // Leftovers of an earlier run go first, so that an old archive or restored file can't pass for a
  // new one.
  for (const char* f : {"data.bin", "DATA.VRN", "DATA.BIN"}) {
    unlink((from.work + "/" + f).c_str());
    unlink((to.work + "/" + f).c_str());
  }
  writeFile(from.work + "/data.bin", data);
  std::string out;
  if (runPlaced(from, "VRN.EXE", "E data.bin", "pass word\npass word\n", &out) != 0) {
    ADD_FAILURE() << "E: " << out;
    return "";
  }
  std::string archive = readFile(from.work + "/DATA.VRN");
  // The archive is 44 bytes longer than its data: 1000 bytes give 1044.
  EXPECT_EQ(archive.size(), data.size() + 44) << out;
  // Removed before the copy is written: when both places are one folder, the other order would
  // delete the archive that D needs.
  unlink((from.work + "/DATA.VRN").c_str());
  writeFile(to.work + "/DATA.VRN", archive);
  if (runPlaced(to, "VRN.EXE", "D DATA.VRN", "pass word\n", &out) != 0) {
    ADD_FAILURE() << "D: " << out;
    return "";
  }
  EXPECT_NE(out.find("Done."), std::string::npos) << out;
  std::string restored = readFile(to.work + "/DATA.BIN");
  unlink((to.work + "/DATA.BIN").c_str());
  unlink((to.work + "/DATA.VRN").c_str());
  return restored;
}

void expectPackageIntact(const PackagePlace& place) {
  std::string out;
  EXPECT_EQ(runPlaced(place, "VRN_AUTH.EXE", "", "", &out), 0) << out;
  for (const char* p : kPrograms) {
    std::string line = std::string("Checking ") + p;
    // Pads to the column where the verdict starts: "Checking VRN.EXE" has 16 characters and gets
    // 11 spaces.
    line.resize(27, ' ');
    EXPECT_NE(out.find(line + "File unmodified."), std::string::npos) << p << ":\n" << out;
  }
}

void expectManualShown(const PackagePlace& place, const std::string& cover, bool keys, int tenths) {
  // The echo puts the viewer's exit status on the screen, and the sleep keeps the pane open long
  // enough to read it.
  TmuxSession s(80, 25, commandIn(place, "VRN_DOC.EXE", "") + "; echo EXIT=$?; sleep 600", "vrnplace");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.waitFor("Page 1 of", tenths)) << s.screen();
  EXPECT_NE(s.line(1).find("Varkelon 1.4 - the manual"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find(cover), std::string::npos) << s.screen();
  if (!keys) return;
  std::string third = s.line(3);
  s.keys("Down");
  // Scrolling down by one line moves the old row 3 to row 2, below the title row. The redraw comes
  // some time after the key, hence the polling.
  ASSERT_TRUE(pollUntil([&] { return s.line(2) == third; }, std::chrono::seconds(30), std::chrono::milliseconds(50)))
      << s.screen();
  s.keys("s");
  ASSERT_TRUE(s.waitFor("Search for:")) << s.screen();
  s.keys("Escape");
  // The field must be gone before the next Escape, so that the first is seen to close only the
  // search and the second to leave the viewer.
  ASSERT_TRUE(pollUntil([&] { return s.screen().find("Search for:") == std::string::npos; }, std::chrono::seconds(30),
                        std::chrono::milliseconds(50)))
      << s.screen();
  EXPECT_NE(s.screen().find("Page 1 of"), std::string::npos) << s.screen();
  s.keys("Escape");
  ASSERT_TRUE(s.waitFor("EXIT=0")) << s.screen();
  EXPECT_NE(s.screen().find("Note: Check the package with VRN_AUTH.EXE."), std::string::npos) << s.screen();
}
