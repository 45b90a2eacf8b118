/*
 * Exercises the DOS-style file layer against a real Linux file system: splitting and finding
 * paths, creating and renaming without replacing, packed dates, attributes, and making a plain
 * file name out of a stored one. Tests that touch files build a ScratchDir first; it becomes the
 * working directory, so the relative names given to the helpers and to the dos calls meet in one
 * fresh folder. Two settings reach the whole process: the time zone, set by UtcZone, and
 * gDosNoUnnamedFiles, set around each DosNewFileTest. A new file there goes through dosCreateNew
 * and dosWrite, then dosLinkNew or dosDiscardNew.
 */
#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// A fresh directory that the test works in; the previous working directory comes back.
struct ScratchDir {
  // Must hold the base folder, the 14 characters of "/dosfileXXXXXX" and the zero, so TMPDIR can
  // have up to 49 characters; mkdtemp needs the six X's intact at the end.
  char path[64];
  char oldCwd[PATH_MAX];
  ScratchDir() {
    const char* base = getenv("TMPDIR");
    snprintf(path, sizeof path, "%s/dosfileXXXXXX", base && *base ? base : "/tmp");
    // mkdtemp writes the chosen name over the X's, so from here on path names the real folder.
    EXPECT_NE(mkdtemp(path), nullptr);
    EXPECT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    EXPECT_EQ(chdir(path), 0);
  }
  ~ScratchDir() {
    // Leave the folder before deleting it, or the process would stand in a directory that is gone
    // and the next getcwd would fail.
    EXPECT_EQ(chdir(oldCwd), 0);
    std::string cmd = std::string("rm -rf '") + path + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
};

// A failed ASSERT in here ends only this helper; the calling test runs on, marked as failed.
void makeFile(const char* name, const char* content) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, content, strlen(content)), ssize_t(strlen(content)));
  close(fd);
}

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file.
std::string readWhole(const char* name) {
  std::string s;
  int fd = open(name, O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(fd);
  return s;
}

// Pins local time to UTC so that the expected dates do not depend on the machine's zone. There is
// no destructor: the setting stays for the tests that run later in the process.
struct UtcZone {
  UtcZone() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Seven bits of year since 1980, four of month, five of day: 15 Feb 1999 is 19 << 9 | 2 << 5 | 15
// = 0x264F.
uint16_t dosDate(int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); }
// Five bits of hour, six of minute, five of half seconds: 13:45:58 is 13 << 11 | 45 << 5 | 29 =
// 0x6DBD. An odd second is lost in the division.
uint16_t dosTime(int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); }

// The last dot splits name from extension, and each is cut afterwards: "ARCHIVE.TAR.GZ" gives
// "ARCHIVE.TAR", cut to the eight characters "ARCHIVE.", and ".GZ". The extension keeps its dot
// within a limit of four. A bare ".." counts as a directory, not as an empty name with an
// extension.
TEST(SplitDosPath, ComponentsAndCuts) {
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  } cases[] = {
      {"DATA.TXT", "", "", "DATA", ".TXT"},
      {"C:\\ARC\\STORE.BIN", "C:", "\\ARC\\", "STORE", ".BIN"},
      {"/home/user/data.txt", "", "/home/user/", "data", ".txt"},
      {"C:\\X\\", "C:", "\\X\\", "", ""},
      {"VERYLONGNAME.TEXT", "", "", "VERYLONG", ".TEX"},
      {"ARCHIVE.TAR.GZ", "", "", "ARCHIVE.", ".GZ"},
      {"NOEXT", "", "", "NOEXT", ""},
      {".PROFILE", "", "", "", ".PRO"},
      {"..", "", "..", "", ""},
      {"A/B\\C.D", "", "A/B\\", "C", ".D"},
      {"D:NAME", "D:", "", "NAME", ""},
      {"NAME.", "", "", "NAME", "."},
  };
  for (const Case& c : cases) {
    DosPathParts p;
    splitDosPath(c.path, &p);
    EXPECT_STREQ(p.drive, c.drive) << c.path;
    EXPECT_STREQ(p.dir, c.dir) << c.path;
    EXPECT_STREQ(p.name, c.name) << c.path;
    EXPECT_STREQ(p.ext, c.ext) << c.path;
  }
}

TEST(SplitDosPath, DirectoryIsCutTo65) {
  std::string dir = "/" + std::string(100, 'D') + "/";
  DosPathParts p;
  splitDosPath((dir + "F.TXT").c_str(), &p);
  // The directory is 102 characters long; the cut leaves the first slash and 64 D's and loses the
  // closing slash. Name and extension still come out whole, so the cut does not move the point
  // where they begin.
  EXPECT_EQ(std::string(p.dir), dir.substr(0, 65));
  EXPECT_STREQ(p.name, "F");
  EXPECT_STREQ(p.ext, ".TXT");
}

TEST(ResolveDosPath, FindsComponentsIgnoringCase) {
  ScratchDir dir;
  makeFile("data.txt", "x");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  makeFile("Sub/Inner.Txt", "y");
  char out[PATH_MAX];
  EXPECT_EQ(resolveDosPath("DATA.TXT", out, sizeof out), 0);
  EXPECT_STREQ(out, "data.txt");
  // Every component is matched on its own, and the result carries the spelling found on disk with
  // '/' between the parts.
  EXPECT_EQ(resolveDosPath("SUB\\INNER.TXT", out, sizeof out), 0);
  EXPECT_STREQ(out, "Sub/Inner.Txt");
  // The drive letter is dropped: "C:sub" is looked up from the working directory.
  EXPECT_EQ(resolveDosPath("C:sub/inner.txt", out, sizeof out), 0);
  EXPECT_STREQ(out, "Sub/Inner.Txt");
  std::string abs = std::string(dir.path) + "/SUB/INNER.TXT";
  EXPECT_EQ(resolveDosPath(abs.c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out), std::string(dir.path) + "/Sub/Inner.Txt");
  EXPECT_EQ(resolveDosPath("MISSING.TXT", out, sizeof out), -1);
  EXPECT_EQ(resolveDosPath("NOPE\\DATA.TXT", out, sizeof out), -1);
  EXPECT_TRUE(dosExists("Data.Txt"));
  EXPECT_FALSE(dosExists("DATA.TX"));
}

TEST(ResolveDosPath, ExactNameWinsOverCaseTwin) {
  ScratchDir dir;
  makeFile("abc", "lower");
  makeFile("ABC", "upper");
  char out[PATH_MAX];
  EXPECT_EQ(resolveDosPath("abc", out, sizeof out), 0);
  EXPECT_STREQ(out, "abc");
  // Neither file matches "Abc" exactly, so byte order decides: 'A' is 0x41 and 'a' is 0x61, which
  // puts "ABC" first.
  EXPECT_EQ(resolveDosPath("Abc", out, sizeof out), 0);
  EXPECT_STREQ(out, "ABC");  // the smallest twin, whatever the directory order
  int fd = dosOpenRead("aBC");
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(dosRead(fd, buf, 8), 5);
  EXPECT_STREQ(buf, "upper");
  dosClose(fd);
}

TEST(DosCreate, NeverReplacesOrFollows) {
  ScratchDir dir;
  makeFile("KEEP.TXT", "old");
  EXPECT_EQ(dosCreate("KEEP.TXT"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readWhole("KEEP.TXT"), "old");
  // The link points to nothing. A create that followed it would make TARGET.TXT, which the access
  // check below would find.
  ASSERT_EQ(symlink("TARGET.TXT", "LINK.TXT"), 0);
  EXPECT_EQ(dosCreate("LINK.TXT"), -1);
  EXPECT_EQ(access("TARGET.TXT", F_OK), -1);
  int fd = dosCreate("NEW.TXT");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dosWrite(fd, "abc", 3), 3);
  EXPECT_EQ(dosClose(fd), 0);
  EXPECT_EQ(readWhole("NEW.TXT"), "abc");
}

// Both ways of writing a file under no name: O_TMPFILE, and the hidden temporary name
// of a file system without it.
class DosNewFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // True turns O_TMPFILE off and forces the hidden name. TearDown sets the flag back, since it is
  // global and would otherwise reach the tests that follow.
  void SetUp() override { gDosNoUnnamedFiles = GetParam(); }
  void TearDown() override { gDosNoUnnamedFiles = false; }
};

// The names in the current folder, hidden ones included.
std::string namesHere(void) {
  // Each name is followed by a blank and they come in directory order, so comparing the whole
  // string suits folders with at most one entry.
  std::string names;
  DIR* d = opendir(".");
  while (struct dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names += std::string(e->d_name) + " ";
  closedir(d);
  return names;
}

TEST_P(DosNewFileTest, HasItsNameOnlyOnceLinked) {
  ScratchDir dir;
  // Static, so both runs of this test share the object and dosCreateNew has to set it up afresh
  // each time.
  static DosNewFile f;
  ASSERT_GE(dosCreateNew("NEW.TXT", 0600, &f), 0);
  ASSERT_EQ(dosWrite(f.fd, "half", 4), 4);
  std::string during = namesHere();
  if (GetParam()) {
    EXPECT_EQ(during.rfind(".NEW.TXT.", 0), 0u) << during;  // hidden, in the same folder
    // The first blank is also the last character, so there is exactly one entry.
    EXPECT_EQ(during.find(' '), during.size() - 1) << during;
  } else {
    EXPECT_EQ(during, "");
  }
  ASSERT_EQ(dosWrite(f.fd, " more", 5), 5);
  // Linking gives the file its name but leaves the descriptor open; the caller still has to close
  // it.
  ASSERT_EQ(dosLinkNew(&f), 0);
  EXPECT_EQ(namesHere(), "NEW.TXT ");
  EXPECT_EQ(dosClose(f.fd), 0);
  EXPECT_EQ(readWhole("NEW.TXT"), "half more");
  struct stat st;
  ASSERT_EQ(stat("NEW.TXT", &st), 0);
  // 0600 holds owner bits only, which common umasks such as 022 and 077 leave alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(DosNewFileTest, NeverReplacesANameThatAppearedMeanwhile) {
  // "new.txt" differs only in case, so on a case-sensitive file system the kernel would accept
  // both names; EEXIST then has to come from a comparison that ignores case.
  for (const char* other : {"NEW.TXT", "new.txt"}) {
    ScratchDir dir;
    static DosNewFile f;
    ASSERT_GE(dosCreateNew("NEW.TXT", 0666, &f), 0);
    ASSERT_EQ(dosWrite(f.fd, "mine", 4), 4);
    makeFile(other, "theirs");
    EXPECT_EQ(dosLinkNew(&f), -1) << other;
    EXPECT_EQ(errno, EEXIST);
    // After a refused link the new file still belongs to the caller. Discarding it must also
    // remove the hidden name, or namesHere would list two entries.
    dosDiscardNew(&f);
    EXPECT_EQ(namesHere(), std::string(other) + " ");
    EXPECT_EQ(readWhole(other), "theirs");
  }
}

TEST_P(DosNewFileTest, ADiscardedFileLeavesNothing) {
  ScratchDir dir;
  static DosNewFile f;
  ASSERT_GE(dosCreateNew("GONE.VRN", 0666, &f), 0);
  ASSERT_EQ(dosWrite(f.fd, "x", 1), 1);
  dosDiscardNew(&f);
  EXPECT_EQ(namesHere(), "");
  EXPECT_EQ(f.fd, -1);
}

TEST_P(DosNewFileTest, AFolderThatIsGoneIsReportedAsSuch) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(chdir("sub"), 0);
  // Linux allows removing a folder that is some process's working directory. The process then
  // stands in a folder that takes no new entries, and creation fails with ENOENT.
  ASSERT_EQ(rmdir("../sub"), 0);
  static DosNewFile f;
  EXPECT_EQ(dosCreateNew("NEW.TXT", 0666, &f), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(chdir(dir.path), 0);
}

// Runs each TEST_P twice; the suffix shows in the test name which way of writing failed.
INSTANTIATE_TEST_SUITE_P(Ways, DosNewFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HiddenName" : "Unnamed"; });

TEST(DosRename, NeverReplacesAnExistingName) {
  ScratchDir dir;
  makeFile("from.exe", "program");
  makeFile("vrn.exe", "other");
  // rename(2) would replace an existing target silently, and would see no clash at all between
  // "VRN.EXE" and "vrn.exe" where case counts.
  EXPECT_EQ(dosRename("from.exe", "VRN.EXE"), -1);  // same DOS name, other case
  EXPECT_EQ(readWhole("vrn.exe"), "other");
  EXPECT_EQ(readWhole("from.exe"), "program");
  makeFile("TAKEN", "taken");
  EXPECT_EQ(dosRename("from.exe", "TAKEN"), -1);
  EXPECT_EQ(readWhole("TAKEN"), "taken");
  EXPECT_EQ(dosRename("FROM.EXE", "FREE.EXE"), 0);
  EXPECT_EQ(readWhole("FREE.EXE"), "program");
  EXPECT_EQ(access("from.exe", F_OK), -1);
}

TEST(DosFile, LengthKeepsPosition) {
  ScratchDir dir;
  makeFile("F", "0123456789");
  int fd = dosOpenRead("F");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dosSeek(fd, 3, SEEK_SET), 3);
  // Measuring must not move the file position: the next read still returns the byte at offset 3,
  // which is '3'.
  EXPECT_EQ(fileLength(fd), 10);
  char c;
  EXPECT_EQ(dosRead(fd, &c, 1), 1);
  EXPECT_EQ(c, '3');
  dosClose(fd);
  fd = dosOpenReadWrite("f");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dosTruncate(fd, 4), 0);
  EXPECT_EQ(fileLength(fd), 4);
  dosClose(fd);
}

// Seven bits of year reach from 1980 to 2107. Moments outside go to the nearest end, and the last
// one is 23:59:58 because seconds are stored in pairs.
TEST(DosTime, ConversionAndClampingOfTheRange) {
  UtcZone utc;
  struct Case {
    int64_t unixTime;
    uint16_t date, time;
  } cases[] = {
      {0, dosDate(1980, 1, 1), dosTime(0, 0, 0)},  // 1970: before the DOS epoch
      {315532800, dosDate(1980, 1, 1), dosTime(0, 0, 0)},
      {315532801, dosDate(1980, 1, 1), dosTime(0, 0, 0)},  // odd seconds round down
      {1797935264, dosDate(2026, 12, 22), dosTime(10, 27, 44)},
      {951782400, dosDate(2000, 2, 29), dosTime(0, 0, 0)},
      {4354819198, dosDate(2107, 12, 31), dosTime(23, 59, 58)},
      {4354819199, dosDate(2107, 12, 31), dosTime(23, 59, 58)},
      {7258118400, dosDate(2107, 12, 31), dosTime(23, 59, 58)},  // 2200
  };
  for (const Case& c : cases) {
    uint16_t d, t;
    unixToDosTime(c.unixTime, &d, &t);
    EXPECT_EQ(d, c.date) << c.unixTime;
    EXPECT_EQ(t, c.time) << c.unixTime;
  }
  EXPECT_EQ(dosToUnixTime(dosDate(2026, 12, 22), dosTime(10, 27, 44)), 1797935264);
}

// Fields are limited one by one, the day last, since its limit depends on month and year: 31 Feb
// becomes 29 in 2000, and 30 Feb becomes 28 in 2001. In 0xFFFF the time fields read 31 h, 63 min
// and 62 s and end as 23:59:58.
TEST(DosTime, StoredWordsThatNameNoMomentGoToTheNearestValidOne) {
  UtcZone utc;
  struct Case {
    uint16_t date, time;
    uint16_t wantDate, wantTime;
  } cases[] = {
      {uint16_t(20 << 9 | 0 << 5 | 10), 0, dosDate(2000, 1, 10), 0},    // month 0
      {uint16_t(20 << 9 | 15 << 5 | 10), 0, dosDate(2000, 12, 10), 0},  // month 15
      {uint16_t(20 << 9 | 3 << 5 | 0), 0, dosDate(2000, 3, 1), 0},      // day 0
      {uint16_t(21 << 9 | 2 << 5 | 30), 0, dosDate(2001, 2, 28), 0},    // 30 Feb 2001
      {uint16_t(20 << 9 | 2 << 5 | 31), 0, dosDate(2000, 2, 29), 0},    // 31 Feb 2000
      {uint16_t(20 << 9 | 4 << 5 | 31), 0, dosDate(2000, 4, 30), 0},    // 31 Apr
      {dosDate(2000, 5, 5), uint16_t(31 << 11 | 63 << 5 | 31), dosDate(2000, 5, 5), dosTime(23, 59, 58)},
      {0, 0, dosDate(1980, 1, 1), 0},
      {0xFFFF, 0xFFFF, dosDate(2107, 12, 31), dosTime(23, 59, 58)},
  };
  for (const Case& c : cases) {
    uint16_t d, t;
    unixToDosTime(dosToUnixTime(c.date, c.time), &d, &t);
    EXPECT_EQ(d, c.wantDate) << std::hex << c.date << " " << c.time;
    EXPECT_EQ(t, c.wantTime) << std::hex << c.date << " " << c.time;
  }
}

TEST(DosTime, AppliedToAFileAndReadBack) {
  UtcZone utc;
  ScratchDir dir;
  makeFile("T", "t");
  int fd = dosOpenReadWrite("T");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dosSetFileTime(fd, dosDate(1999, 2, 15), dosTime(13, 45, 58)), 0);
  uint16_t d = 0, t = 0;
  ASSERT_EQ(dosGetFileTime(fd, &d, &t), 0);
  EXPECT_EQ(d, dosDate(1999, 2, 15));
  EXPECT_EQ(t, dosTime(13, 45, 58));
  // Nothing carries over: month 13 becomes December of the same year, day 0 becomes 1, and 24:00
  // becomes 23:00 of the same day rather than the next midnight.
  ASSERT_EQ(dosSetFileTime(fd, uint16_t(19 << 9 | 13 << 5 | 0), uint16_t(24 << 11)), 0);
  ASSERT_EQ(dosGetFileTime(fd, &d, &t), 0);
  EXPECT_EQ(d, dosDate(1999, 12, 1));
  EXPECT_EQ(t, dosTime(23, 0, 0));
  dosClose(fd);
}

// Some file systems refuse user attributes, so this tries one and takes it away again, leaving the
// file as it was.
bool xattrsWork(const char* file) {
  if (setxattr(file, "user.vrntest", "1", 1, 0) != 0) return false;
  removexattr(file, "user.vrntest");
  return true;
}

TEST(DosAttributes, DefaultsFromPermissions) {
  ScratchDir dir;
  makeFile("PLAIN", "p");
  uint16_t a = 0;
  ASSERT_EQ(dosGetAttributes("plain", &a), 0);
  // 0x20 is the archive bit, the default for a writable file; without write permission the
  // read-only bit 0x01 joins it, giving 0x21.
  EXPECT_EQ(a, 0x20);
  ASSERT_EQ(chmod("PLAIN", 0444), 0);
  ASSERT_EQ(dosGetAttributes("PLAIN", &a), 0);
  EXPECT_EQ(a, 0x21);
  ASSERT_EQ(dosSetAttributes("PLAIN", 0x20), 0);
  struct stat st;
  ASSERT_EQ(stat("PLAIN", &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(dosGetAttributes("MISSING", &a), -1);
}

TEST(DosAttributes, HiddenSystemArchiveKeptInExtendedAttribute) {
  ScratchDir dir;
  makeFile("F", "f");
  if (!xattrsWork("F")) GTEST_SKIP() << "no user extended attributes here";
  const uint16_t words[] = {0x00, 0x01, 0x02, 0x04, 0x20, 0x21, 0x23, 0x27, 0x06};
  for (uint16_t w : words) {
    ASSERT_EQ(dosSetAttributes("F", w), 0) << w;
    // Starts from a value that is not among the words, so a call that leaves it unset is noticed.
    uint16_t back = 0xFFFF;
    ASSERT_EQ(dosGetAttributes("F", &back), 0);
    EXPECT_EQ(back, w) << std::hex << w;
    struct stat st;
    ASSERT_EQ(stat("F", &st), 0);
    // The read-only bit lives in the permissions as well: it is set exactly when nobody may write.
    EXPECT_EQ((st.st_mode & 0222) == 0, (w & 1) != 0) << std::hex << w;
  }
  ASSERT_EQ(dosSetAttributes("F", 0x27), 0);
  char text[16] = {};
  // getxattr adds no terminating zero; the cleared buffer and the byte held back supply it.
  ASSERT_GT(getxattr("F", "user.DOSATTRIB", text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "0x27");
  ASSERT_EQ(dosSetAttributes("F", 0x20), 0);  // the default needs no attribute
  EXPECT_LT(getxattr("F", "user.DOSATTRIB", text, sizeof text), 0);
  // Bits that are no file attributes (directory, volume) are not taken over.
  ASSERT_EQ(dosSetAttributes("F", 0x18 | 0x02), 0);
  uint16_t back = 0;
  ASSERT_EQ(dosGetAttributes("F", &back), 0);
  EXPECT_EQ(back, 0x02);
}

TEST(DosAttributes, ForeignAttributeValueIsIgnored) {
  ScratchDir dir;
  makeFile("F", "f");
  if (!xattrsWork("F")) GTEST_SKIP() << "no user extended attributes here";
  // Three raw bytes instead of text like "0x27": the attributes then come from the permissions, as
  // if nothing were stored.
  ASSERT_EQ(setxattr("F", "user.DOSATTRIB", "\x01\x02\x03", 3, 0), 0);
  uint16_t a = 0;
  ASSERT_EQ(dosGetAttributes("F", &a), 0);
  EXPECT_EQ(a, 0x20);
}

// Only what follows the last '/', '\\' or ':' counts, and if that is unusable the name is refused:
// "A\\.." does not fall back to "A". Control characters are refused too, while bytes above 0x7F
// such as 0x82 pass. A refusal returns -1 and leaves an empty string.
TEST(SafeRestoreName, OnlyTheLastUsableComponent) {
  struct Case {
    const char* stored;
    int result;
    const char* name;
  } cases[] = {
      {"DATA.TXT", 0, "DATA.TXT"},
      {"../../ETC/X", 0, "X"},
      {"C:\\WIN\\A.B", 0, "A.B"},
      {"/ABS", 0, "ABS"},
      {"C:Z", 0, "Z"},
      {"C:", -1, ""},
      {"", -1, ""},
      {".", -1, ""},
      {"..", -1, ""},
      {"DIR/", -1, ""},
      {"A\\..", -1, ""},
      {"BAD\nNAME", -1, ""},
      {"ESC\x1b[2J", -1, ""},
      {"DEL\x7f", -1, ""},
      {"\x82LITE.TXT", 0, "\x82LITE.TXT"},
      // Blanks that end the name part or the extension are padding; leading ones stay.
      {" SPACE ", 0, " SPACE"},
      {"EVIL.TXT   ", 0, "EVIL.TXT"},
      {"EVIL    .TXT", 0, "EVIL.TXT"},
      {"DIR/ .  ", -1, ""},
      {"   ", -1, ""},
  };
  for (const Case& c : cases) {
    // Room for 8 characters, the dot, 3 more and the zero.
    char out[13];
    EXPECT_EQ(safeRestoreName(c.stored, out, sizeof out), c.result) << c.stored;
    EXPECT_STREQ(out, c.name) << c.stored;
  }
}

}  // namespace
