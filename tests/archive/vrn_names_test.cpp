// Names that are not ASCII: stored and composed in code page 437 (one byte a
// character, so the 8.3 cuts count characters), written on disk and shown in UTF-8.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "archive/archive_format.h"
#include "platform/cp437.h"
#include "vrn_test_support.h"

namespace {

std::string storedNameOf(const std::string& archive) {
  ArchiveHeader h;
  decodeArchiveHeader(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &h);
  char name[13];
  storedNameText(&h, name);
  return name;
}

// Every name in the folder is valid UTF-8.
bool namesAreUtf8(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  bool ok = true;
  while (struct dirent* e = readdir(d)) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(e->d_name);
    size_t n = strlen(e->d_name);
    for (size_t i = 0; i < n;) {
      uint32_t c;
      int len = decodeUtf8(s + i, n - i, &c);
      if (len <= 0) {
        ok = false;
        break;
      }
      i += size_t(len);
    }
  }
  closedir(d);
  return ok;
}

TEST(VrnNames, NonAsciiNamesGoThroughCodePage437) {
  struct Case {
    std::string input;     // on disk, UTF-8
    std::string stored;    // in the header, code page 437
    std::string archive;   // on disk
    std::string restored;  // on disk
  };
  const Case cases[] = {
      {"café.txt", "CAF\x82.TXT", "CAFé.VRN", "CAFé.TXT"},
      {"日本語.txt", "___.TXT", "___.VRN", "___.TXT"},
      {"äöüäöüäöüä.txt", "\x84\x94\x81\x84\x94\x81\x84\x94.TXT", "äöüäöüäö.VRN", "äöüäöüäö.TXT"},
      {"naïve.tèxt", "NA\x8BVE.T\x8AX", "NAïVE.VRN", "NAïVE.TèX"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / c.input, "contents");
    RunResult e = runVrn({"E", c.input}, {.cwd = dir.path, .input = "secret\nsecret\n", .lang = "C.UTF-8"});
    EXPECT_EQ(e.status, 0) << c.input;
    EXPECT_NE(e.out.find("Creating archive " + c.archive + "."), std::string::npos) << e.out;
    std::string archive = readFile(dir / c.archive);
    ASSERT_FALSE(archive.empty()) << c.input;
    EXPECT_EQ(storedNameOf(archive), c.stored) << c.input;
    RunResult i = runVrn({"I", c.archive}, {.cwd = dir.path, .lang = "C.UTF-8"});
    EXPECT_NE(i.out.find("\n" + c.restored + std::string(16 - (c.stored.size()), ' ') + "8 "), std::string::npos)
        << i.out;
    ASSERT_EQ(unlink((dir / c.input).c_str()), 0);
    RunResult d = runVrn({"D", c.archive}, {.cwd = dir.path, .input = "secret\n", .lang = "C.UTF-8"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(readFile(dir / c.restored), "contents") << c.input;
    EXPECT_TRUE(namesAreUtf8(dir.path)) << c.input;
  }
}

// A name whose name part trims to nothing would give a hidden ".VRN" that no restore
// can use: E refuses it before any prompt and writes nothing.
TEST(VrnNames, EncryptRefusesANameThatTrimsToNothing) {
  const struct {
    const char* input;
    const char* shown;
  } cases[] = {{"   ", "   "}, {"   .txt", "   .TXT"}, {".profile", ".PROFILE"}};
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / c.input, "contents");
    RunResult e = runVrn({"E", c.input}, {.cwd = dir.path, .input = "secret\nsecret\n", .lang = "C.UTF-8"});
    EXPECT_EQ(e.status, 1) << c.input;
    EXPECT_NE(e.out.find(std::string("\nFile \"") + c.shown + "\" has no usable name !\n"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("password"), std::string::npos) << e.out;
    EXPECT_EQ(listDir(dir.path).size(), 1u) << c.input;
  }
}

// An archive made elsewhere with code page 437 bytes in its name restores with the
// right characters, and a name that is no text at all still gives valid UTF-8.
TEST(VrnNames, StoredCodePage437NamesRestoreAsTheirCharacters) {
  struct Case {
    std::string stored, restored;
  };
  const Case cases[] = {
      {"\x84\x94\x81.TXT", "äöü.TXT"}, {"\x9B\xE1.DAT", "¢ß.DAT"}, {"\xE6\xAA\xE8\xAA.TXT", "µ¬Φ¬.TXT"}};
  for (const Case& c : cases) {
    TempDir dir;
    CraftedArchive a;
    a.storedName = c.stored;
    a.data = "from elsewhere";
    writeFile(dir / "A.VRN", craftArchive(a));
    RunResult d = runVrn({"D", "A.VRN"}, {.cwd = dir.path, .input = "secret\n", .lang = "C.UTF-8"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(readFile(dir / c.restored), "from elsewhere") << c.restored;
    EXPECT_TRUE(namesAreUtf8(dir.path));
  }
}

}  // namespace
