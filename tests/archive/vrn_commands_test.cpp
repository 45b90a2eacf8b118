// Encrypt, decrypt and info through the sealed VRN.EXE with keys from a pipe: the
// transcripts, the archive on disk, size mismatches, wrong passwords, damaged data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "archive/archive_format.h"
#include "format/le.h"
#include "vrn_test_support.h"

namespace {

// The column counts from 1, so padding to 17 gives 16 characters and the next text starts in
// column 17. Text that already reaches the column is returned as it is, without a separating
// blank.
std::string padTo(std::string s, size_t column) {
  if (s.size() < column - 1) s.append(column - 1 - s.size(), ' ');
  return s;
}

// As wide as the info table: "Attributes" starts in column 62 and its 10 letters end in column 71.
const std::string kDashes(71, '-');

// utimes takes the access time first and the modification time second; both get whole seconds. A
// failed ASSERT here leaves only this helper, and the calling test goes on.
void setMtime(const std::string& path, time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

// A file that cannot be examined gives 0, which differs from the times expected here, so a missing
// file fails the comparison.
time_t mtimeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The progress after "0 %", then "100 %" at the end unless the last block showed it.
std::string progressLine(const std::string& verb, const std::string& progress) {
  // With "\rEncrypting: 99 %" a closing 100 is added, and with an empty progress it follows "0 %"
  // directly. With "\rEncrypting: 100 %" nothing is added, so the figure is expected once.
  bool done = progress.ends_with(" 100 %");
  return "\n\n" + verb + ": 0 %" + progress + (done ? "" : "\r" + verb + ": 100 %") + "\n\nDone.\n";
}

// The six mask characters stand for the six letters of "secret"; a test that types a password of
// another length cannot use this transcript.
std::string encryptTranscript(const std::string& archiveName, const std::string& progress) {
  return bannerText() + "\nCreating archive " + archiveName + ".\n\nEnter password: " + masks(6) +
         "\nReenter password: " + masks(6) + progressLine("Encrypting", progress);
}

std::string decryptTranscript(const std::string& archiveName, const std::string& progress) {
  return bannerText() + "\nProcessing archive " + archiveName + ".\n\nEnter password: " + masks(6) +
         progressLine("Decrypting", progress);
}

// The search resumes one character after each hit, so overlapping occurrences would count too.
size_t countOf(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

// This only decodes the fields. Whether they are consistent is a separate question, which the
// round trip puts to validateArchiveHeader.
ArchiveHeader headerOf(const std::string& archive) {
  ArchiveHeader h;
  decodeArchiveHeader(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &h);
  return h;
}

// Many blocks, redirected: the transcript holds every progress figure in order, the
// same whether the writes run in a second thread or in line, and an archive written by
// either path restores by the other.
TEST(VrnCommands, ManyBlocksGiveTheSameTranscriptsOnBothPaths) {
  // 40 full blocks and a tail of 7 bytes, 2400007 in all, so the last full block is not the end of
  // the data.
  const int32_t length = 40 * 60000 + 7;
  std::string data = randomBytes(size_t(length), 21);
  for (bool oneThread : {false, true}) {
    TempDir dir;
    writeFile(dir / "DATA.TXT", data);
    // Encryption runs with oneThread and decryption below with its opposite, so each pass of the
    // loop hands an archive from one write path to the other.
    RunResult e = runVrn({"E", "DATA.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n", .oneThread = oneThread});
    EXPECT_EQ(e.out, encryptTranscript("DATA.VRN", progressText("Encrypting", length, 0))) << oneThread;
    EXPECT_EQ(e.status, 0);
    // The input has to go first, because decryption refuses to replace a file of the stored name.
    ASSERT_EQ(unlink((dir / "DATA.TXT").c_str()), 0);
    RunResult d = runVrn({"D", "DATA.VRN"}, {.cwd = dir.path, .input = "secret\n", .oneThread = !oneThread});
    // The last argument is the 44 header bytes, which count as progress when decrypting but not
    // when encrypting.
    EXPECT_EQ(d.out, decryptTranscript("DATA.VRN", progressText("Decrypting", length, 44))) << oneThread;
    EXPECT_EQ(d.status, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 2.4 MB strings.
    EXPECT_TRUE(readFile(dir / "DATA.TXT") == data) << oneThread;
  }
}

TEST(VrnCommands, RoundTripWithExactTranscripts) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  std::string data = randomBytes(150000, 1);
  writeFile(dir / "in/data.txt", data);
  setMtime(dir / "in/data.txt", 919086359);  // 15.02.1999 13:45:59 UTC

  // The input lies in a subdirectory, yet the archive is expected in the working directory under
  // the upper-case name.
  RunResult e = runVrn({"e", "in/data.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  // Only full blocks print a figure: 60000 and 120000 of 150000 give 40 and 80, and the tail of
  // 30000 adds none of its own.
  EXPECT_EQ(e.out, encryptTranscript("DATA.VRN", "\rEncrypting: 40 %\rEncrypting: 80 %"));
  EXPECT_EQ(e.status, 0);
  std::string archive = readFile(dir / "DATA.VRN");
  // The archive is a 44-byte header followed by exactly as many bytes as the input has, with no
  // padding.
  ASSERT_EQ(archive.size(), 44 + data.size());

  ArchiveHeader h = headerOf(archive);
  EXPECT_EQ(validateArchiveHeader(&h), ARCHIVE_OK);
  // Twelve characters of an 8.3 name and the terminator.
  char name[13];
  storedNameText(&h, name);
  EXPECT_STREQ(name, "DATA.TXT");
  EXPECT_EQ(h.dataLength, 150000);
  // DOS dates count years from 1980, so 1999 is stored as 19, above 4 bits of month and 5 bits of
  // day.
  EXPECT_EQ(h.dateStamp, (19 << 9) | (2 << 5) | 15);
  // The seconds field counts in steps of two: 59 / 2 gives 29, which reads back as 58. That is why
  // the table and the restored file below show one second less than the input had.
  EXPECT_EQ(h.timeStamp, (13 << 11) | (45 << 5) | 29);
  EXPECT_EQ(h.attributes, 0x20);
  EXPECT_EQ(readFile(dir / "in/data.txt"), data);  // the input is only read

  // The "created" line shows the modification time of the archive file itself, while the table row
  // shows the stamp stored in the header. Two distant dates keep them from being confused.
  setMtime(dir / "DATA.VRN", 1797935264);  // 22.12.2026 10:27:44
  RunResult i = runVrn({"I", "data.vrn"}, {.cwd = dir.path});
  EXPECT_EQ(i.out, bannerText() + "\nArchive DATA.VRN, created: 22.12.2026 at 10:27:44.\n\n" +
                       padTo(padTo(padTo(padTo("File", 17) + "Size", 34) + "Date", 49) + "Time", 62) + "Attributes\n" +
                       kDashes + "\n" +
                       padTo(padTo(padTo(padTo("DATA.TXT", 17) + "150000", 34) + "15.02.1999", 49) + "13:45:58", 62) +
                       "A--RW\n" + kDashes + "\n\n");
  EXPECT_EQ(i.status, 0);

  // The surplus argument must change nothing. The original is still in the subdirectory, so the
  // name is free in the working directory.
  RunResult d = runVrn({"d", "DATA.VRN", "ignored"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.out, decryptTranscript("DATA.VRN", "\rDecrypting: 40 %\rDecrypting: 80 %"));
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(readFile(dir / "DATA.TXT"), data);
  EXPECT_EQ(mtimeOf(dir / "DATA.TXT"), 919086358);  // DOS time keeps even seconds
}

TEST(VrnCommands, LengthClassesAndTheirProgress) {
  // Encryption counts data bytes alone: 60000 of 60001 is 99 after truncation. Decryption adds the
  // 44 header bytes to the bytes done but not to the total, so 60044 of 60001 shows as 100. With
  // 120003 bytes the first block gives 49 one way and 50 the other. Below 60000 there is no full
  // block and so no figure in between.
  struct Case {
    size_t length;
    std::string encryptProgress, decryptProgress;
  } cases[] = {
      {0, "", ""},
      {1, "", ""},
      {5, "", ""},
      {59999, "", ""},
      {60000, "\rEncrypting: 100 %", "\rDecrypting: 100 %"},  // the header counts
      {60001, "\rEncrypting: 99 %", "\rDecrypting: 100 %"},
      {100000, "\rEncrypting: 60 %", "\rDecrypting: 60 %"},
      {120000, "\rEncrypting: 50 %\rEncrypting: 100 %", "\rDecrypting: 50 %\rDecrypting: 100 %"},
      {120003, "\rEncrypting: 49 %\rEncrypting: 99 %", "\rDecrypting: 50 %\rDecrypting: 100 %"},
      {300000, "\rEncrypting: 20 %\rEncrypting: 40 %\rEncrypting: 60 %\rEncrypting: 80 %\rEncrypting: 100 %",
       "\rDecrypting: 20 %\rDecrypting: 40 %\rDecrypting: 60 %\rDecrypting: 80 %\rDecrypting: 100 %"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string data = randomBytes(c.length, uint32_t(c.length));
    writeFile(dir / "f.bin", data);
    // The file on disk is f.bin; the command must find it whatever the case of the name given.
    RunResult e = runVrn({"E", "F.BIN"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
    EXPECT_EQ(e.out, encryptTranscript("F.VRN", c.encryptProgress)) << c.length;
    // Counted separately from the transcript, so that a second closing figure is caught even if
    // progressLine were to expect one.
    EXPECT_EQ(countOf(e.out, "100 %"), 1u) << c.length;
    EXPECT_EQ(readFile(dir / "F.VRN").size(), 44 + c.length);
    // Names are matched in any case, so f.bin left in place would stop the restoring of F.BIN.
    ASSERT_EQ(unlink((dir / "f.bin").c_str()), 0);
    RunResult d = runVrn({"D", "F.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(d.out, decryptTranscript("F.VRN", c.decryptProgress)) << c.length;
    EXPECT_EQ(countOf(d.out, "100 %"), 1u) << c.length;
    EXPECT_EQ(readFile(dir / "F.BIN"), data) << c.length;
    EXPECT_EQ(d.status, 0);
  }
}

TEST(VrnCommands, OutfileNamesTheArchiveOnlyAndTheStoredNameStays) {
  TempDir dir;
  writeFile(dir / "DATA.TXT", "hello");
  // Drive and directories of the outfile are dropped and its extension is replaced, which leaves
  // STORE.VRN in the working directory. Its size is 44 + 5 = 49 bytes.
  RunResult e = runVrn({"E", "DATA.TXT", "C:\\ARC\\STORE.BIN"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.status, 0);
  std::string archive = readFile(dir / "STORE.VRN");
  ASSERT_EQ(archive.size(), 49u);
  ArchiveHeader h = headerOf(archive);
  char name[13];
  storedNameText(&h, name);
  EXPECT_STREQ(name, "DATA.TXT");
}

TEST(VrnCommands, TwoArchivesOfOneFileDifferInSaltOnly) {
  TempDir dir;
  writeFile(dir / "A.TXT", randomBytes(1000, 9));
  ASSERT_EQ(runVrn({"E", "A.TXT", "ONE"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ASSERT_EQ(runVrn({"E", "A.TXT", "TWO"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  std::string one = readFile(dir / "ONE.VRN"), two = readFile(dir / "TWO.VRN");
  ASSERT_EQ(one.size(), two.size());
  // Bytes 0 to 27 depend only on the file and its stamps, so both runs must agree there. Bytes 28
  // to 31 are left out of the comparison.
  EXPECT_EQ(one.substr(0, 32 - 4), two.substr(0, 32 - 4));  // magic to plainSum
  // The 12 salt bytes end the header. With the same password and the same input, they are what
  // makes the data from byte 44 on differ as well.
  EXPECT_NE(one.substr(32, 12), two.substr(32, 12));
  EXPECT_NE(one.substr(44), two.substr(44));
}

// Both existing files have lower-case names and must still block the upper-case ones. The
// transcripts show no password prompt, so the refusal comes before any key is read.
TEST(VrnCommands, ExistingArchiveOrRestoredFileStopsTheCommand) {
  TempDir dir;
  writeFile(dir / "data.txt", "abc");
  writeFile(dir / "data.vrn", "keep");
  RunResult e = runVrn({"e", "data.txt"}, {.cwd = dir.path, .input = "secret\nsecret\n"});
  EXPECT_EQ(e.out, bannerText() + "\nCreating archive DATA.VRN.\n\nFile DATA.VRN already exist !\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(readFile(dir / "data.vrn"), "keep");

  CraftedArchive a;
  a.data = "payload";
  writeFile(dir / "X.VRN", craftArchive(a));
  RunResult d = runVrn({"d", "x.vrn"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive X.VRN.\n\nFile DATA.TXT already exist !\n");
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(readFile(dir / "data.txt"), "abc");
}

// The archive is given by a path in another directory, and nothing may appear beside it.
TEST(VrnCommands, RestoresIntoTheCurrentDirectory) {
  TempDir dir, elsewhere;
  CraftedArchive a;
  a.data = "here";
  writeFile(elsewhere / "ARC.VRN", craftArchive(a));
  RunResult d = runVrn({"D", elsewhere / "ARC.VRN"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(readFile(dir / "DATA.TXT"), "here");
  EXPECT_FALSE(fileExists(elsewhere / "DATA.TXT"));
}

// An empty first entry is no password, whereas an empty second entry is a mismatch. Input that
// ends, or an Esc, aborts at either prompt: after "sec" and Esc three masks are shown, and the
// letters behind it have no effect.
TEST(VrnCommands, PasswordRefusals) {
  struct Case {
    std::string keys, tail;
  } cases[] = {
      {"\n", "\nEnter password: \n\nNo password given !\n"},
      {"secret\nsecreT\n",
       "\nEnter password: " + masks(6) + "\nReenter password: " + masks(6) + "\n\nPasswords do not match !\n"},
      {"secret\n\n", "\nEnter password: " + masks(6) + "\nReenter password: \n\nPasswords do not match !\n"},
      {"", "\nEnter password: \n\nProgram aborted !\n"},
      {"sec\x1bret\n", "\nEnter password: " + masks(3) + "\n\nProgram aborted !\n"},
      {"secret\n", "\nEnter password: " + masks(6) + "\nReenter password: \n\nProgram aborted !\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "P.TXT", "p");
    RunResult e = runVrn({"E", "P.TXT"}, {.cwd = dir.path, .input = c.keys});
    EXPECT_EQ(e.out, bannerText() + "\nCreating archive P.VRN.\n" + c.tail) << c.keys;
    EXPECT_EQ(e.status, 1);
    EXPECT_FALSE(fileExists(dir / "P.VRN"));
  }
  // Decryption asks for the password once, so an empty line or the end of the input decides at
  // that single prompt.
  TempDir dir;
  CraftedArchive a;
  writeFile(dir / "A.VRN", craftArchive(a));
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "\n"});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: \n\nNo password given !\n");
  EXPECT_EQ(d.status, 1);
  d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = ""});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: \n\nProgram aborted !\n");
  EXPECT_FALSE(fileExists(dir / "DATA.TXT"));
}

TEST(VrnCommands, WrongPasswordWritesAllThenDeletes) {
  TempDir dir;
  CraftedArchive a;
  a.data = randomBytes(70000, 3);
  writeFile(dir / "A.VRN", craftArchive(a));
  // The password differs only in the case of one letter and has the same length, so the six masks
  // still fit. The full block shows 60044 of 70000, which is 85.
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "Secret\n"});
  EXPECT_EQ(d.out,
            bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: " + masks(6) +
                "\n\nDecrypting: 0 %\rDecrypting: 85 %\rDecrypting: 100 %\n\nCRC error ! Incorrect password !\n");
  EXPECT_EQ(d.status, 1);
  EXPECT_FALSE(fileExists(dir / "DATA.TXT"));
}

TEST(VrnCommands, DamagedDataIsReportedAndTheFileKept) {
  TempDir dir;
  CraftedArchive a;
  a.data = randomBytes(1001, 4);
  std::string archive = craftArchive(a);
  // Data byte 501 lies in the 4-byte word of bytes 500 to 503, as 500 / 4 is 125. Only that word
  // may come out wrong; the loop below skips it and requires each other byte to match.
  archive[44 + 501] ^= 0x10;  // second byte of word 125
  writeFile(dir / "A.VRN", archive);
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n"});
  EXPECT_EQ(d.out, bannerText() + "\nProcessing archive A.VRN.\n\nEnter password: " + masks(6) +
                       "\n\nDecrypting: 0 %\rDecrypting: 100 %\n\nCRC error ! Archive corrupted !\n");
  EXPECT_EQ(d.status, 1);
  std::string restored = readFile(dir / "DATA.TXT");
  ASSERT_EQ(restored.size(), a.data.size());
  for (size_t i = 0; i < restored.size(); i++) {
    if (i / 4 == 125) continue;
    ASSERT_EQ(restored[i], a.data[i]) << i;
  }
  // The word is compared as a whole, since it is not fixed which of its four bytes change.
  EXPECT_NE(restored.substr(500, 4), a.data.substr(500, 4));
}

TEST(VrnCommands, ForeignFileAndDamagedHeaderAreRefusedBeforeThePassword) {
  TempDir dir;
  // These 54 characters exceed the 44 header bytes, so this file must be refused for its content;
  // "tiny" is refused although it cannot even fill a header.
  writeFile(dir / "notes.txt", "just some text that is long enough to hold a header...");
  writeFile(dir / "tiny", "VRN");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  for (const char* cmd : {"D", "I"}) {
    // The directory must exist for this path to resolve, and the message is to name only the last
    // component, in upper case.
    RunResult r = runVrn({cmd, "sub/../notes.txt"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nFile NOTES.TXT is not Varkelon archive.\n") << cmd;
    EXPECT_EQ(r.status, 1);
    r = runVrn({cmd, "tiny"}, {.cwd = dir.path, .input = "secret\n"});
    EXPECT_EQ(r.out, bannerText() + "\nFile TINY is not Varkelon archive.\n") << cmd;
  }
  CraftedArchive a;
  a.data = "data";
  std::string good = craftArchive(a);
  // One bit is flipped in a fresh copy each time, so the damages do not add up. The offsets reach
  // from byte 6 to the last header byte, 43, salt included, and each must be reported as a damaged
  // header, not as a foreign file.
  for (int offset : {6, 17, 18, 22, 24, 27, 36, 43}) {
    std::string bad = good;
    bad[size_t(offset)] ^= 0x04;
    writeFile(dir / "BAD.VRN", bad);
    for (const char* cmd : {"D", "I"}) {
      RunResult r = runVrn({cmd, "BAD.VRN"}, {.cwd = dir.path, .input = "secret\n"});
      EXPECT_EQ(r.out, bannerText() + "\nArchive header corrupted !\n") << cmd << offset;
      EXPECT_EQ(r.status, 1);
    }
  }
  EXPECT_FALSE(fileExists(dir / "DATA.TXT"));
}

TEST(VrnCommands, LongerArchiveOffersToCutTheSurplus) {
  // The answer is a single key without Enter: what follows it is already the password. Enter
  // itself counts as no.
  for (const char* answer : {"y", "Y", "n", "\n"}) {
    TempDir dir;
    CraftedArchive a;
    a.data = randomBytes(100, 5);
    std::string archive = craftArchive(a);
    writeFile(dir / "A.VRN", archive + "0123456789");
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = std::string(answer) + "secret\n"});
    // 44 + 100 makes 144 bytes, and the ten digits make 154. Declining does not end the run:
    // decryption goes on with the length from the header and the archive keeps its surplus.
    EXPECT_EQ(d.out, bannerText() +
                         "\nArchive size is 154 bytes. Should be 144 bytes.\nRemove additional data (Y/N) ?\n\n" +
                         "Processing archive A.VRN.\n\nEnter password: " + masks(6) +
                         "\n\nDecrypting: 0 %\rDecrypting: 100 %\n\nDone.\n")
        << answer;
    EXPECT_EQ(d.status, 0);
    bool yes = answer[0] == 'y' || answer[0] == 'Y';
    EXPECT_EQ(readFile(dir / "A.VRN").size(), yes ? 144u : 154u) << answer;
    EXPECT_EQ(readFile(dir / "DATA.TXT"), a.data);
  }
}

TEST(VrnCommands, ShorterArchiveAsksWhetherToGoOn) {
  TempDir dir;
  CraftedArchive a;
  a.data = randomBytes(100, 6);
  std::string archive = craftArchive(a);
  writeFile(dir / "A.VRN", archive.substr(0, archive.size() - 10));
  // Here, unlike with a surplus, the answer no ends the run with status 1, and the password behind
  // it is not asked for.
  RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "nsecret\n"});
  EXPECT_EQ(d.out,
            bannerText() + "\nArchive size is 134 bytes. Should be 144 bytes.\nDo you want to continue (Y/N) ?\n");
  EXPECT_EQ(d.status, 1);
  EXPECT_FALSE(fileExists(dir / "DATA.TXT"));

  d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "ysecret\n"});
  EXPECT_EQ(d.out, bannerText() +
                       "\nArchive size is 134 bytes. Should be 144 bytes.\nDo you want to continue (Y/N) ?\n\n" +
                       "Processing archive A.VRN.\n\nEnter password: " + masks(6) +
                       "\n\nDecrypting: 0 %\rDecrypting: 100 %\n\nCRC error ! Archive corrupted !\n");
  EXPECT_EQ(d.status, 1);
  std::string restored = readFile(dir / "DATA.TXT");
  // The restored file still gets the full length from the header, although only 90 of its 100 data
  // bytes were there.
  ASSERT_EQ(restored.size(), 100u);
  // The 90 bytes hold 22 whole words, which is 88 bytes. The next word is cut after two bytes, so
  // nothing from 88 on is compared.
  EXPECT_EQ(restored.substr(0, 88), a.data.substr(0, 88));
  EXPECT_EQ(readFile(dir / "A.VRN").size(), 134u);
}

TEST(VrnCommands, AttributesAndTimesComeBack) {
  TempDir dir;
  writeFile(dir / "hidden.txt", "secret stuff");
  // The attribute is a text of four characters, stored without a terminator. It must be set before
  // the chmod, since an ordinary user cannot write a user attribute of a file without write
  // permission.
  if (setxattr((dir / "hidden.txt").c_str(), "user.DOSATTRIB", "0x26", 4, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  ASSERT_EQ(chmod((dir / "hidden.txt").c_str(), 0444), 0);
  setMtime(dir / "hidden.txt", 1000000000);  // 09.09.2001 01:46:40
  ASSERT_EQ(runVrn({"E", "HIDDEN.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
  ArchiveHeader h = headerOf(readFile(dir / "HIDDEN.VRN"));
  // 0x26 is archive, system and hidden; the missing write permission adds read-only, 0x01.
  EXPECT_EQ(h.attributes, 0x27);
  RunResult i = runVrn({"I", "HIDDEN.VRN"}, {.cwd = dir.path});
  EXPECT_NE(i.out.find("09.09.2001     01:46:40     ASHR-\n"), std::string::npos) << i.out;

  ASSERT_EQ(unlink((dir / "hidden.txt").c_str()), 0);
  ASSERT_EQ(runVrn({"D", "HIDDEN.VRN"}, {.cwd = dir.path, .input = "secret\n"}).status, 0);
  std::string restored = dir / "HIDDEN.TXT";
  EXPECT_EQ(readFile(restored), "secret stuff");
  // An even number of seconds survives the DOS stamp unchanged, so the time comes back exactly.
  EXPECT_EQ(mtimeOf(restored), 1000000000);
  struct stat st;
  ASSERT_EQ(stat(restored.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // getxattr writes no terminator; the zeroed buffer and the byte held back supply it.
  char text[16] = {};
  ASSERT_GT(getxattr(restored.c_str(), "user.DOSATTRIB", text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "0x27");
}

// The plaintext of an archive is private: a restored file is owner-only whatever the
// input's mode was and whatever the umask leaves, and read-only takes the write bit.
TEST(VrnCommands, RestoredFilesAreOwnerOnly) {
  struct Case {
    mode_t input, umask, restored;
  };
  // Only the read-only input gives a different result, 0400. The pair 0666 with umask 0 would show
  // a mode that was copied from the input or left to the umask.
  const Case cases[] = {{0644, 022, 0600}, {0600, 022, 0600}, {0666, 0, 0600}, {0444, 022, 0400}, {0640, 077, 0600}};
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "SECRET.TXT", "plaintext");
    ASSERT_EQ(chmod((dir / "SECRET.TXT").c_str(), c.input), 0);
    // The umask belongs to the process and is inherited by the programs it starts, so it is set
    // around both runs and put back afterwards.
    mode_t old = umask(c.umask);
    ASSERT_EQ(runVrn({"E", "SECRET.TXT"}, {.cwd = dir.path, .input = "secret\nsecret\n"}).status, 0);
    ASSERT_EQ(unlink((dir / "SECRET.TXT").c_str()), 0);
    RunResult d = runVrn({"D", "SECRET.VRN"}, {.cwd = dir.path, .input = "secret\n"});
    umask(old);
    EXPECT_EQ(d.status, 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "SECRET.TXT").c_str(), &st), 0);
    // The mask 07777 includes the set-id and sticky bits, so these must be clear too.
    EXPECT_EQ(st.st_mode & 07777, c.restored) << std::oct << c.input << " umask " << c.umask;
    EXPECT_EQ(readFile(dir / "SECRET.TXT"), "plaintext");
  }
}

TEST(VrnCommands, InfoShowsATwelveCharacterNameWhole) {
  TempDir dir;
  CraftedArchive a;
  // Eight, a dot and three is the longest 8.3 name; it leaves four blanks before the size column.
  // The attributes 0x03 are read-only and hidden, shown as "--HR-".
  a.storedName = "ABCDEFGH.TXT";
  a.attributes = 0x03;
  a.data = randomBytes(7, 1);
  writeFile(dir / "A.VRN", craftArchive(a) + "surplus is not mentioned");
  RunResult i = runVrn({"i", "a.vrn", "ignored"}, {.cwd = dir.path});
  EXPECT_NE(
      i.out.find("\n" + padTo(padTo(padTo(padTo("ABCDEFGH.TXT", 17) + "7", 34) + "15.02.1999", 49) + "13:45:58", 62) +
                 "--HR-\n"),
      std::string::npos)
      << i.out;
  // The message about a wrong archive size holds "size" in lower case, while the table heading is
  // "Size", so the search finds only the former. Info must not mention the surplus.
  EXPECT_EQ(i.out.find("size"), std::string::npos);
  EXPECT_EQ(i.status, 0);
}

}  // namespace
