// The Windows programs as a user on Windows meets them, run under Wine: archives made
// and restored with the password on standard input, archives exchanged with the Linux
// build both ways, the checker's verdicts, and the viewer in a terminal.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/version.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"

namespace {

// The sealed Windows package (make windows), and the Wine prefix that make
// windows-test prepared once.
std::string windowsDist(void) {
  const char* d = getenv("VRN_WINDOWS_DIST");
  return d ? d : VRN_SOURCE_DIR "/build/dist-windows-x86_64";
}
std::string linuxDist(void) { return VRN_DIST_DIR; }
// The cross build, for its test helpers.
std::string windowsBuild(void) {
  const char* d = getenv("VRN_WINDOWS_BUILD");
  return d ? d : VRN_SOURCE_DIR "/build/windows";
}

bool haveWine(void) { return runShell("command -v wine >/dev/null") == 0 && getenv("WINEPREFIX") != nullptr; }

#define REQUIRE_WINE()                                                                                   \
  do {                                                                                                   \
    VRN_REQUIRE(haveWine(), "wine and a WINEPREFIX are needed (make windows-test sets one up)");         \
    VRN_REQUIRE(fileExists(windowsDist() + "/VRN.EXE"), "the Windows package is needed (make windows)"); \
  } while (0)

// A command line in dir: keys on standard input, standard error with the output.
int runIn(const std::string& dir, const std::string& command, const std::string& input, std::string* out) {
  std::string line = "cd " + shellQuote(dir) + " && printf '%s' " + shellQuote(input) + " | timeout 120 " + command;
  return runShell(line, out);
}

int wineVrn(const std::string& dir, const std::string& args, const std::string& input, std::string* out) {
  return runIn(dir, "wine " + shellQuote(windowsDist() + "/VRN.EXE") + " " + args, input, out);
}

int linuxVrn(const std::string& dir, const std::string& args, const std::string& input, std::string* out) {
  return runIn(dir, shellQuote(linuxDist() + "/VRN.EXE") + " " + args, input, out);
}

time_t mtimeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : time_t(-1);
}

off_t sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

void setMtime(const std::string& path, time_t t) {
  struct utimbuf u = {t, t};
  ASSERT_EQ(utime(path.c_str(), &u), 0);
}

// The line of `I` that lists the stored file.
std::string listedLine(const std::string& out, const std::string& name) {
  size_t at = out.find("\n" + name + " ");
  if (at == std::string::npos) return "";
  size_t end = out.find('\n', at + 1);
  return out.substr(at + 1, end - at - 1);
}

// 2019-06-14 10:20:30 UTC, an even second (DOS keeps two-second steps).
constexpr time_t kStamp = 1560507630;

struct RoundTripCase {
  const char* name;
  size_t size;
};

class WineRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// E, I and D of the Windows VRN.EXE alone, across the block edges of the data pass.
TEST_P(WineRoundTrip, EncryptInfoDecrypt) {
  REQUIRE_WINE();
  const RoundTripCase& c = GetParam();
  TempDir work;
  std::string data = pseudoRandom(c.size, uint32_t(c.size) + 7);
  writeFile(work / "data.bin", data);
  setMtime(work / "data.bin", kStamp);
  std::string out;
  ASSERT_EQ(wineVrn(work.path, "E data.bin", "pass word\npass word\n", &out), 0) << out;
  EXPECT_NE(out.find("Creating archive DATA.VRN."), std::string::npos) << out;
  EXPECT_NE(out.find("Done."), std::string::npos) << out;
  ASSERT_TRUE(fileExists(work / "DATA.VRN"));
  EXPECT_EQ(readFile(work / "DATA.VRN").size(), c.size + 44);

  ASSERT_EQ(wineVrn(work.path, "I DATA.VRN", "", &out), 0) << out;
  std::string listed = listedLine(out, "DATA.BIN");
  EXPECT_NE(listed.find(std::to_string(c.size)), std::string::npos) << out;

  TempDir restore;
  ASSERT_EQ(runShell("cp " + shellQuote(work / "DATA.VRN") + " " + shellQuote(restore.path)), 0);
  ASSERT_EQ(wineVrn(restore.path, "D DATA.VRN", "pass word\n", &out), 0) << out;
  ASSERT_TRUE(fileExists(restore / "DATA.BIN")) << out;
  EXPECT_TRUE(readFile(restore / "DATA.BIN") == data);
  EXPECT_EQ(mtimeOf(restore / "DATA.BIN"), kStamp);
  // Nothing but the archive and the restored file: no temporary is left behind.
  EXPECT_EQ(listDir(restore.path), (std::vector<std::string>{"DATA.BIN", "DATA.VRN"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineRoundTrip,
                         testing::Values(RoundTripCase{"empty", 0}, RoundTripCase{"one_byte", 1},
                                         RoundTripCase{"block_less_one", 59999}, RoundTripCase{"one_block", 60000},
                                         RoundTripCase{"block_and_one", 60001},
                                         RoundTripCase{"several_blocks", 3 * 60000 + 17}),
                         [](const testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

// The password's mask is U+25A0 in UTF-8 whatever LANG the shell passes on: Windows
// text is UTF-8 in these programs.
TEST(WineVrn, MaskIsUtf8WhateverTheLocale) {
  REQUIRE_WINE();
  TempDir work;
  writeFile(work / "m.txt", "x");
  std::string out;
  ASSERT_EQ(runIn(work.path, "env LC_ALL=C LANG=C wine " + shellQuote(windowsDist() + "/VRN.EXE") + " E m.txt",
                  "abc\nabc\n", &out),
            0)
      << out;
  EXPECT_NE(out.find("Enter password: \xE2\x96\xA0\xE2\x96\xA0\xE2\x96\xA0"), std::string::npos) << out;
}

TEST(WineVrn, WrongPasswordLeavesNoFileAndFails) {
  REQUIRE_WINE();
  TempDir work;
  writeFile(work / "note.txt", "a private note\n");
  std::string out;
  ASSERT_EQ(wineVrn(work.path, "E note.txt", "right\nright\n", &out), 0) << out;
  ASSERT_EQ(runShell("rm " + shellQuote(work / "note.txt")), 0);
  EXPECT_EQ(wineVrn(work.path, "D NOTE.VRN", "wrong\n", &out), 1) << out;
  EXPECT_NE(out.find("CRC error ! Incorrect password !"), std::string::npos) << out;
  EXPECT_EQ(listDir(work.path), (std::vector<std::string>{"NOTE.VRN"}));
}

TEST(WineVrn, ExistingOutputIsNeverReplaced) {
  REQUIRE_WINE();
  TempDir work;
  writeFile(work / "a.txt", "first\n");
  writeFile(work / "A.VRN", "someone else's file");
  std::string out;
  EXPECT_EQ(wineVrn(work.path, "E a.txt", "pw\npw\n", &out), 1) << out;
  EXPECT_NE(out.find("File A.VRN already exist !"), std::string::npos) << out;
  EXPECT_EQ(readFile(work / "A.VRN"), "someone else's file");
}

// An outfile whose name Windows gives a meaning to: refused before the password, the
// file a stream would hang on untouched, no device opened.
TEST(WineVrn, ArchiveNamesWithAMeaningAreRefused) {
  REQUIRE_WINE();
  for (const char* outfile : {"ab:c", "CON", "nul", "a?b", "x<y"}) {
    TempDir work;
    writeFile(work / "data.txt", "data\n");
    writeFile(work / "AB", "kept\n");
    std::string out;
    EXPECT_EQ(wineVrn(work.path, std::string("E data.txt ") + shellQuote(outfile), "pw\npw\n", &out), 1) << out;
    EXPECT_NE(out.find("\n\nCannot create file "), std::string::npos) << out;
    EXPECT_EQ(out.find("Enter password"), std::string::npos) << out;
    EXPECT_EQ(listDir(work.path), (std::vector<std::string>{"AB", "data.txt"})) << outfile;
    EXPECT_EQ(readFile(work / "AB"), "kept\n");
  }
}

// A code page 437 name: stored as its code page 437 bytes, restored as the same
// characters on either system.
TEST(WineVrn, CodePageNameRoundTrip) {
  REQUIRE_WINE();
  TempDir work;
  writeFile(work / "\xC3\xA9t\xC3\xA9.txt", "summer\n");  // "été.txt"
  std::string out;
  ASSERT_EQ(wineVrn(work.path, "E \xC3\xA9t\xC3\xA9.txt", "pw\npw\n", &out), 0) << out;
  std::string archive = "\xC3\xA9T\xC3\xA9.VRN";
  ASSERT_TRUE(fileExists(work / archive)) << out;
  std::string raw = readFile(work / archive);
  ASSERT_GE(raw.size(), size_t(44));
  TempDir linuxSide;
  ASSERT_EQ(runShell("cp " + shellQuote(work / archive) + " " + shellQuote(linuxSide.path)), 0);
  ASSERT_EQ(linuxVrn(linuxSide.path, "D " + shellQuote(archive), "pw\n", &out), 0) << out;
  EXPECT_EQ(readFile(linuxSide / "\xC3\xA9T\xC3\xA9.TXT"), "summer\n") << out;
}

// Archives crafted with stored names Windows gives a meaning to (tests/windows/archives/,
// password "secret"), and with near misses of them that are plain names.
struct StoredNameCase {
  const char* name;
  const char* archive;
  const char* stored;  // as the Linux build restores it, in UTF-8
  bool usableOnWindows;
};

using vrn_test::PrintTo;

class WineStoredName : public testing::TestWithParam<StoredNameCase> {};

const char kCraftedData[] = "restored from a crafted archive\n";

// Refused on Windows before the password, nothing written and the file a stream would
// hang on untouched; restored as before on Linux.
TEST_P(WineStoredName, RestoredOnlyWhereItNamesAPlainFile) {
  REQUIRE_WINE();
  const StoredNameCase& c = GetParam();
  const std::string fixture = std::string(VRN_SOURCE_DIR "/tests/windows/archives/") + c.archive;
  TempDir work;
  ASSERT_EQ(runShell("cp " + shellQuote(fixture) + " " + shellQuote(work.path)), 0);
  writeFile(work / "KEEP.TXT", "kept\n");
  std::string out;
  int status = wineVrn(work.path, std::string("D ") + c.archive, "secret\n", &out);
  if (c.usableOnWindows) {
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(readFile(work / c.stored), kCraftedData) << out;
  } else {
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("\n\nArchive holds no usable file name !\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Enter password"), std::string::npos) << out;
    std::vector<std::string> kept = {c.archive, "KEEP.TXT"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listDir(work.path), kept);
  }
  EXPECT_EQ(readFile(work / "KEEP.TXT"), "kept\n");

  TempDir linuxSide;
  ASSERT_EQ(runShell("cp " + shellQuote(fixture) + " " + shellQuote(linuxSide.path)), 0);
  EXPECT_EQ(linuxVrn(linuxSide.path, std::string("D ") + c.archive, "secret\n", &out), 0) << out;
  EXPECT_EQ(readFile(linuxSide / c.stored), kCraftedData) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WineStoredName,
    testing::Values(
        StoredNameCase{"stream", "STREAM.VRN", "KEEP.TXT:ADS", false},
        StoredNameCase{"conbare", "CONBARE.VRN", "CON", false},
        StoredNameCase{"nul_txt", "NUL_TXT.VRN", "NUL.TXT", false},
        StoredNameCase{"com1_txt", "COM1_TXT.VRN", "COM1.TXT", false},
        StoredNameCase{"lpt1bare", "LPT1BARE.VRN", "LPT1", false},
        StoredNameCase{"aux_txt", "AUX_TXT.VRN", "AUX.TXT", false},
        StoredNameCase{"conin", "CONIN.VRN", "CONIN$", false},
        StoredNameCase{"prn_low", "PRN_LOW.VRN", "prn.doc", false},
        StoredNameCase{"conout", "CONOUT.VRN", "ConOut$.log", false},
        StoredNameCase{"comsup2", "COMSUP2.VRN", "COM\xC2\xB2", false},  // code page 437's superscript two
        StoredNameCase{"nul_tgz", "NUL_TGZ.VRN", "NUL.TAR.GZ", false},
        StoredNameCase{"less", "LESS.VRN", "A<B.TXT", false},
        StoredNameCase{"greater", "GREATER.VRN", "A>B.TXT", false},
        StoredNameCase{"quote", "QUOTE.VRN", "A\"B.TXT", false}, StoredNameCase{"pipe", "PIPE.VRN", "A|B.TXT", false},
        StoredNameCase{"question", "QUESTION.VRN", "A?B.TXT", false},
        StoredNameCase{"star", "STAR.VRN", "A*.TXT", false}, StoredNameCase{"dot_end", "DOT_END.VRN", "NOTES.", false},
        StoredNameCase{"dotsend", "DOTSEND.VRN", "README.TXT..", false},
        // Stored as "NAME.  ": the padding goes, the dot stays.
        StoredNameCase{"blankend", "BLANKEND.VRN", "NAME.", false},
        StoredNameCase{"console", "CONSOLE.VRN", "CONSOLE.TXT", true},
        StoredNameCase{"com10", "COM10.VRN", "COM10.TXT", true}, StoredNameCase{"nul_", "NUL_.VRN", "NUL_.TXT", true},
        StoredNameCase{"lpt", "LPT.VRN", "LPT.TXT", true}, StoredNameCase{"auxi", "AUXI.VRN", "AUXI", true},
        StoredNameCase{"a_b_c", "A_B_C.VRN", "A.B.C", true}),
    CaseName());

// The size line of D past 2 GiB, where a 32-bit figure wraps: the same true figures from
// both builds. An archive made long (sparse) behind its 32 bytes, and one whose header
// claims the largest length (LONGEST.VRN, 76 bytes).
TEST(WineVrn, SizesPastTwoGibibytesShownWhole) {
  REQUIRE_WINE();
  const std::string archives = VRN_SOURCE_DIR "/tests/windows/archives/";
  struct Case {
    const char* archive;
    off_t length;  // 0: as it is
    const char* keys;
    const char* line;
  } cases[] = {
      {"CONSOLE.VRN", 2147483791, "nsecret\n",
       "Archive size is 2147483791 bytes. Should be 76 bytes.\nRemove additional data (Y/N) ?\n"},
      {"CONSOLE.VRN", 5000000000, "nsecret\n",
       "Archive size is 5000000000 bytes. Should be 76 bytes.\nRemove additional data (Y/N) ?\n"},
      {"LONGEST.VRN", 0, "n",
       "Archive size is 76 bytes. Should be 2147483691 bytes.\nDo you want to continue (Y/N) ?\n"},
  };
  for (const Case& c : cases) {
    for (bool windows : {true, false}) {
      TempDir work;
      ASSERT_EQ(runShell("cp " + shellQuote(archives + c.archive) + " " + shellQuote(work.path)), 0);
      if (c.length) {
        ASSERT_EQ(truncate((work / c.archive).c_str(), c.length), 0);
      }
      std::string out;
      std::string args = std::string("D ") + c.archive;
      if (windows) wineVrn(work.path, args, c.keys, &out);
      else linuxVrn(work.path, args, c.keys, &out);
      EXPECT_NE(out.find(c.line), std::string::npos) << (windows ? "Windows: " : "Linux: ") << out;
    }
  }
}

// The attribute word as both builds list it.
struct Exchange {
  std::string listedByLinux, listedByWindows;
};

Exchange listBoth(const std::string& dir, const std::string& archive, const std::string& name) {
  std::string a, b;
  linuxVrn(dir, "I " + archive, "", &a);
  wineVrn(dir, "I " + archive, "", &b);
  return {listedLine(a, name), listedLine(b, name)};
}

// Made on Linux, restored on Windows: the same bytes, date, time and attributes.
TEST(WineInterchange, LinuxArchiveRestoredByWindows) {
  REQUIRE_WINE();
  TempDir work;
  std::string data = pseudoRandom(150001, 3);
  writeFile(work / "report.dat", data);
  setMtime(work / "report.dat", kStamp);
  // Hidden and system through the extended attribute both systems read; read-only.
  ASSERT_EQ(setxattr((work / "report.dat").c_str(), "user.DOSATTRIB", "0x26", 4, 0), 0);
  ASSERT_EQ(chmod((work / "report.dat").c_str(), 0444), 0);
  std::string out;
  ASSERT_EQ(linuxVrn(work.path, "E report.dat", "linux pw\nlinux pw\n", &out), 0) << out;
  Exchange listed = listBoth(work.path, "REPORT.VRN", "REPORT.DAT");
  EXPECT_NE(listed.listedByLinux, "");
  EXPECT_EQ(listed.listedByWindows, listed.listedByLinux);
  EXPECT_NE(listed.listedByLinux.find("ASHR-"), std::string::npos) << listed.listedByLinux;

  TempDir restore;
  ASSERT_EQ(runShell("cp " + shellQuote(work / "REPORT.VRN") + " " + shellQuote(restore.path)), 0);
  ASSERT_EQ(wineVrn(restore.path, "D REPORT.VRN", "linux pw\n", &out), 0) << out;
  EXPECT_TRUE(readFile(restore / "REPORT.DAT") == data);
  EXPECT_EQ(mtimeOf(restore / "REPORT.DAT"), kStamp);
  // Made again from the restored file by the Windows build: the same attribute word.
  ASSERT_EQ(wineVrn(restore.path, "E REPORT.DAT AGAIN.VRN", "x\nx\n", &out), 0) << out;
  Exchange again = listBoth(restore.path, "AGAIN.VRN", "REPORT.DAT");
  EXPECT_EQ(again.listedByLinux, listed.listedByLinux);
}

// Made on Windows, restored on Linux.
TEST(WineInterchange, WindowsArchiveRestoredByLinux) {
  REQUIRE_WINE();
  TempDir work;
  std::string data = pseudoRandom(60000 * 2 + 5, 11);
  writeFile(work / "ledger.txt", data);
  setMtime(work / "ledger.txt", kStamp + 3600 * 24 * 200);
  ASSERT_EQ(setxattr((work / "ledger.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  std::string out;
  ASSERT_EQ(wineVrn(work.path, "E ledger.txt", "win pw\nwin pw\n", &out), 0) << out;
  Exchange listed = listBoth(work.path, "LEDGER.VRN", "LEDGER.TXT");
  EXPECT_NE(listed.listedByWindows, "");
  EXPECT_EQ(listed.listedByLinux, listed.listedByWindows);
  EXPECT_NE(listed.listedByWindows.find("A-HRW"), std::string::npos) << listed.listedByWindows;

  TempDir restore;
  ASSERT_EQ(runShell("cp " + shellQuote(work / "LEDGER.VRN") + " " + shellQuote(restore.path)), 0);
  ASSERT_EQ(linuxVrn(restore.path, "D LEDGER.VRN", "win pw\n", &out), 0) << out;
  EXPECT_TRUE(readFile(restore / "LEDGER.TXT") == data);
  EXPECT_EQ(mtimeOf(restore / "LEDGER.TXT"), kStamp + 3600 * 24 * 200);
  char text[16] = {};
  ASSERT_GT(getxattr((restore / "LEDGER.TXT").c_str(), "user.DOSATTRIB", text, sizeof text - 1), 0);
  EXPECT_EQ(std::string(text), "0x22");
}

// Ctrl+C in the console while E writes: the program ends and its temporary with it,
// so no half archive is left under any name, and the progress line is ended.
TEST(WineVrn, CtrlCLeavesNoHalfArchive) {
  REQUIRE_WINE();
  VRN_REQUIRE(haveTmux(), "tmux is needed");
  TempDir work;
  writeFile(work / "big.bin", "");
  ASSERT_EQ(truncate((work / "big.bin").c_str(), 2000000000), 0);  // sparse: fast to make
  TmuxSession s(80, 25,
                "cd " + shellQuote(work.path) + " && WINEDEBUG=-all wine " + shellQuote(windowsDist() + "/VRN.EXE") +
                    " E big.bin; echo EXIT=$?; sleep 600",
                "vrnwinc");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s.waitFor("Enter password:", 300)) << s.screen();
  s.type("pw");
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("Reenter password:")) << s.screen();
  s.type("pw");
  s.keys("Enter");
  auto writing = [&] {
    for (const std::string& name : listDir(work.path))
      if (name != "big.bin" && sizeOf(work / name) > 0) return true;
    return false;
  };
  ASSERT_TRUE(pollUntil(writing, std::chrono::seconds(20), std::chrono::milliseconds(20))) << s.screen();
  s.keys("C-c");
  ASSERT_TRUE(s.waitFor("EXIT=")) << s.screen();
  EXPECT_EQ(s.screen().find("EXIT=0"), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find("Done."), std::string::npos) << s.screen();
  // The shell goes on at the start of a line, as after the Linux build.
  EXPECT_NE(s.screen().find("\nEXIT="), std::string::npos) << s.screen();
  EXPECT_EQ(listDir(work.path), (std::vector<std::string>{"big.bin"}));
}

// ---- VRN_AUTH ----------------------------------------------------------------

struct Package {
  TempDir dir;
  Package() {
    for (const char* f : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"})
      EXPECT_EQ(runShell("cp " + shellQuote(windowsDist() + "/" + f) + " " + shellQuote(dir.path)), 0);
  }
  int check(std::string* out) { return runIn(dir.path, "wine VRN_AUTH.EXE", "", out); }
};

TEST(WineChecker, IntactPackage) {
  REQUIRE_WINE();
  Package p;
  std::string out;
  EXPECT_EQ(p.check(&out), 0) << out;
  EXPECT_NE(out.find("Checking VRN.EXE           File unmodified."), std::string::npos) << out;
  EXPECT_NE(out.find("Checking VRN_AUTH.EXE      File unmodified."), std::string::npos) << out;
  EXPECT_NE(out.find("Checking VRN_DOC.EXE       File unmodified."), std::string::npos) << out;
}

TEST(WineChecker, ModifiedAndMissingFiles) {
  REQUIRE_WINE();
  Package p;
  // One byte of the viewer's document changed, the archive tool gone.
  std::string doc = readFile(p.dir / "VRN_DOC.EXE");
  doc[doc.size() - 100] = char(doc[doc.size() - 100] ^ 1);
  writeFile(p.dir / "VRN_DOC.EXE", doc, 0755);
  ASSERT_EQ(unlink((p.dir / "VRN.EXE").c_str()), 0);
  std::string out;
  EXPECT_EQ(p.check(&out), 1) << out;
  EXPECT_NE(out.find("Checking VRN.EXE           File not found !"), std::string::npos) << out;
  EXPECT_NE(out.find("Checking VRN_AUTH.EXE      File unmodified."), std::string::npos) << out;
  EXPECT_NE(out.find("Checking VRN_DOC.EXE       File modified !"), std::string::npos) << out;
}

// Started under other names, each program takes its own name again, beside the others.
TEST(WineChecker, MisnamedProgramsRenameThemselves) {
  REQUIRE_WINE();
  Package p;
  ASSERT_EQ(rename((p.dir / "VRN.EXE").c_str(), (p.dir / "vrn-copy.exe").c_str()), 0);
  ASSERT_EQ(rename((p.dir / "VRN_AUTH.EXE").c_str(), (p.dir / "check.exe").c_str()), 0);
  std::string out;
  runIn(p.dir.path, "wine vrn-copy.exe", "", &out);
  EXPECT_EQ(runIn(p.dir.path, "wine check.exe", "", &out), 0) << out;
  EXPECT_NE(out.find("Checking VRN_AUTH.EXE      File unmodified."), std::string::npos) << out;
  EXPECT_EQ(listDir(p.dir.path), (std::vector<std::string>{"VRN.EXE", "VRN_AUTH.EXE", "VRN_DOC.EXE"}));
}

TEST(WineChecker, ModifiedArchiveToolRefusesToRun) {
  REQUIRE_WINE();
  Package p;
  ASSERT_EQ(runShell("printf x >> " + shellQuote(p.dir / "VRN.EXE")), 0);
  std::string out;
  EXPECT_EQ(runIn(p.dir.path, "wine VRN.EXE", "", &out), 1) << out;
  EXPECT_NE(out.find("EXE file modified !"), std::string::npos) << out;
}

// ---- The viewer in a terminal --------------------------------------------------

class WineViewer : public testing::Test {
 protected:
  // `helper` (a program that starts the viewer) runs before it; the pane is 80 x rows.
  void start(int rows, const std::string& helper = "", const std::string& env = "") {
    REQUIRE_WINE();
    VRN_REQUIRE(haveTmux(), "tmux is needed");
    std::string command = "cd " + shellQuote(windowsDist()) + " && " + env + " WINEDEBUG=-all wine " +
                          (helper.empty() ? "" : helper + " ") + "VRN_DOC.EXE; echo EXIT=$?; sleep 600";
    session_ = std::make_unique<TmuxSession>(80, rows, command, "vrnwine");
    ASSERT_TRUE(session_->ok());
    ASSERT_TRUE(session_->waitFor("Page 1 of", 300)) << session_->screen();
    started_ = true;
  }
  void SetUp() override { start(25); }
  TmuxSession& s() { return *session_; }
  std::unique_ptr<TmuxSession> session_;
  bool started_ = false;
};

class WineViewerResized : public WineViewer {
 protected:
  void SetUp() override {
    std::string helper = windowsBuild() + "/console_resize.exe";
    VRN_REQUIRE(fileExists(helper), "the cross build's console_resize.exe is needed (make windows)");
    start(50, shellQuote(helper) + " " + shellQuote(trigger_.path + "/now") + " 80 22");
  }
  TempDir trigger_;
};

// The console made smaller under the running viewer (a terminal's resize does not
// reach Wine's console, so the helper resizes it as a window's edge would): the page
// is laid out again for the rows it has now, and Esc still leaves with status 0.
TEST_F(WineViewerResized, LaysThePageOutAgain) {
  ASSERT_TRUE(started_);
  ASSERT_TRUE(s().waitForRow(50, "ESC - Exit, F1 - Help")) << s().screen();
  std::string before = s().line(50);
  writeFile(trigger_.path + "/now", "");
  ASSERT_TRUE(s().waitForRow(22, "ESC - Exit, F1 - Help")) << s().screen();
  // More pages now that fewer lines fit on each.
  EXPECT_NE(s().line(22).substr(60), before.substr(60)) << s().screen();
  s().keys("PgDn");
  ASSERT_TRUE(s().waitForRow(22, "ESC - Exit, F1 - Help                                              Page 2 of"))
      << s().screen();
  s().keys("Escape");
  ASSERT_TRUE(s().waitFor("EXIT=0")) << s().screen();
}

TEST_F(WineViewer, KeysAndExit) {
  ASSERT_TRUE(started_);
  // The first page in its colours: the title bar black on cyan, the page white on blue.
  EXPECT_NE(s().line(1).find("Varkelon " VRN_VERSION_TEXT " - the manual"), std::string::npos) << s().screen();
  EXPECT_NE(s().line(1, true).find("\x1b[46m"), std::string::npos) << s().line(1, true);
  EXPECT_NE(s().line(2, true).find("\x1b[97m\x1b[44m"), std::string::npos) << s().line(2, true);
  EXPECT_NE(s().line(25).find("ESC - Exit, F1 - Help"), std::string::npos) << s().screen();
  // The cover names the platform the package ships for.
  EXPECT_NE(s().screen().find("Varkelon 1.4 for Windows x64 - the package's own guide"), std::string::npos)
      << s().screen();
  std::string second = s().line(3);

  s().keys("Down");
  ASSERT_TRUE(pollUntil([&] { return s().line(2) == second; }, std::chrono::seconds(10), std::chrono::milliseconds(50)))
      << s().screen();
  s().keys("PgDn");
  ASSERT_TRUE(s().waitForRow(25, "ESC - Exit, F1 - Help                                              Page 2 of"))
      << s().screen();

  s().keys("s");
  ASSERT_TRUE(s().waitFor("Search for:")) << s().screen();
  s().type("archive");
  s().keys("Enter");
  ASSERT_TRUE(pollUntil([&] { return s().screen().find("Search for:") == std::string::npos; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(50)))
      << s().screen();

  s().keys("j");
  ASSERT_TRUE(s().waitFor("Go to page:")) << s().screen();
  s().type("5");
  s().keys("Enter");
  ASSERT_TRUE(s().waitFor("Page 5 of")) << s().screen();

  s().keys("i");
  ASSERT_TRUE(s().waitFor("What Varkelon is for")) << s().screen();
  s().keys("Escape");
  ASSERT_TRUE(s().waitFor("Page 5 of")) << s().screen();

  s().keys("F1");
  ASSERT_TRUE(s().waitFor("\xE2\x95\x9A")) << s().screen();  // the help box's corner
  s().keys("Escape");
  ASSERT_TRUE(pollUntil([&] { return s().screen().find("\xE2\x95\x9A") == std::string::npos; },
                        std::chrono::seconds(10), std::chrono::milliseconds(50)))
      << s().screen();

  s().keys("Escape");
  ASSERT_TRUE(s().waitFor("EXIT=0")) << s().screen();
  // The user's console is back: the banner and the note at its top, no page left.
  EXPECT_NE(s().line(1).find(" - Varkelon Project"), std::string::npos) << s().screen();
  EXPECT_NE(s().line(3).find("Note: Check the package with VRN_AUTH.EXE."), std::string::npos) << s().screen();
  EXPECT_EQ(s().screen().find("Page 5 of"), std::string::npos) << s().screen();
}

// One document built by vrn-pkg on Linux for either viewer (the Windows one with
// --target windows-x86_64): both show the same pages.
TEST(WineDocument, SamePagesAsTheLinuxViewer) {
  REQUIRE_WINE();
  VRN_REQUIRE(haveTmux(), "tmux is needed");
  TempDir win, lin;
  std::string source = VRN_SOURCE_DIR "/README.md";
  std::string pkg = shellQuote(linuxDist() + "/vrn-pkg") + " doc --markdown --title 'The README' ";
  std::string out;
  // The Windows viewer as vrn-pkg finds it for its target, beside its own build.
  ASSERT_EQ(
      runShell(pkg + "--target windows-x86_64 --out " + shellQuote(win / "VRN_DOC.EXE") + " " + shellQuote(source),
               &out),
      0)
      << out;
  ASSERT_EQ(runShell(pkg + "--out " + shellQuote(lin / "VRN_DOC.EXE") + " " + shellQuote(source), &out), 0) << out;

  auto pages = [](const std::string& command) {
    std::vector<std::string> shown;
    TmuxSession s(80, 25, command + "; sleep 600", "vrndoc");
    EXPECT_TRUE(s.ok());
    EXPECT_TRUE(s.waitFor("Page 1 of", 300)) << s.screen();
    shown.push_back(s.screen());
    s.keys("PgDn");
    EXPECT_TRUE(s.waitFor("Page 2 of")) << s.screen();
    shown.push_back(s.screen());
    // The last page through J (Wine's console drops Home and End as tmux sends them).
    std::string status = s.line(25);
    s.keys("j");
    EXPECT_TRUE(s.waitFor("Go to page:")) << s.screen();
    s.type(status.substr(status.find(" of ") + 4));
    s.keys("Enter");
    EXPECT_TRUE(pollUntil([&] { return s.screen().find("Go to page:") == std::string::npos; }, std::chrono::seconds(10),
                          std::chrono::milliseconds(50)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shown.push_back(s.screen());
    EXPECT_NE(shown[2], shown[1]);
    return shown;
  };
  std::vector<std::string> onLinux = pages("cd " + shellQuote(lin.path) + " && ./VRN_DOC.EXE");
  std::vector<std::string> onWindows = pages("cd " + shellQuote(win.path) + " && WINEDEBUG=-all wine VRN_DOC.EXE");
  ASSERT_EQ(onWindows.size(), onLinux.size());
  for (size_t i = 0; i < onLinux.size(); i++) EXPECT_EQ(onWindows[i], onLinux[i]) << "screen " << i;
}

// Printing the whole document (Alt+P) to both kinds of target: a path gets the code
// page 437 bytes, a command (through cmd.exe) the same text in UTF-8.
class WineViewerPrinting : public WineViewer {
 protected:
  void SetUp() override {
    VRN_REQUIRE(fileExists(windowsBuild() + "/stdin_to_file.exe"),
                "the cross build's stdin_to_file.exe is needed (make windows)");
    start(25, "", "LPT1=" + shellQuote(out_ / "printed.prn"));
  }
  TempDir out_;
};

// A host path as Windows programs name it under Wine (drive Z: is the root).
std::string winePath(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

std::string printedTitle(const std::string& printed) {
  size_t at = printed.find("THE VARKELON MANUAL");
  return at == std::string::npos ? "" : printed.substr(0, at + 19);
}

void printAll(TmuxSession& s) {
  s.keys("M-p");
  ASSERT_TRUE(s.waitFor("Printer ready?")) << s.screen();
  s.keys("Enter");
}

TEST_F(WineViewerPrinting, ToAPathAndThroughACommand) {
  ASSERT_TRUE(started_);
  printAll(s());
  ASSERT_TRUE(pollUntil([&] { return readFile(out_ / "printed.prn").size() > 30000; }, std::chrono::seconds(30),
                        std::chrono::milliseconds(100)))
      << s().screen() << readFile(out_ / "printed.prn").size();
  std::string cp437 = readFile(out_ / "printed.prn");
  // The heading's rule in code page 437 (0xCD), lines ended CR LF as stored.
  EXPECT_NE(cp437.find("CONTENTS\r\n\xCD\xCD\xCD"), std::string::npos);
  s().keys("Escape");
  ASSERT_TRUE(s().waitFor("EXIT=0")) << s().screen();

  // The same through a command: UTF-8 (U+2550 for 0xCD).
  std::string helper = windowsBuild() + "/stdin_to_file.exe";
  TempDir piped;
  session_.reset();
  start(25, "", "LPT1=" + shellQuote("|" + winePath(helper) + " " + winePath(piped / "out.txt")));
  printAll(s());
  ASSERT_TRUE(pollUntil([&] { return readFile(piped / "out.txt").size() >= cp437.size(); }, std::chrono::seconds(30),
                        std::chrono::milliseconds(100)));
  std::string utf8 = readFile(piped / "out.txt");
  EXPECT_NE(utf8.find("CONTENTS\r\n\xE2\x95\x90\xE2\x95\x90"), std::string::npos);
  EXPECT_EQ(printedTitle(utf8), printedTitle(cp437));
  s().keys("Escape");
  ASSERT_TRUE(s().waitFor("EXIT=0")) << s().screen();
}

}  // namespace
