// vrn-pkg doc with SOURCE_DATE_EPOCH: the same inputs give the same file byte for byte,
// wherever they lie; any change of input or epoch gives other keys; without it the keys
// are random.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/pkg_fixture.h"

namespace {

// SOURCE_DATE_EPOCH for the vrn-pkg runs of one test (each test is a process of its own).
struct Epoch {
  explicit Epoch(const char* value) {
    if (value) setenv("SOURCE_DATE_EPOCH", value, 1);
    else unsetenv("SOURCE_DATE_EPOCH");
  }
  ~Epoch() { unsetenv("SOURCE_DATE_EPOCH"); }
};

struct Source {
  std::string text = "{index Start}Start\nSecond line\n";
  std::string title = "Same";
  bool raw = false;
  bool password = false;
};

// Builds the source in a folder of its own (so that no path can leak into the file)
// and returns the file, or "" after a failure.
std::string build(const Source& s) {
  TempDir dir;
  writeFile(dir / "doc.txt", s.text);
  writeFile(dir / "pw", "secret\n");
  std::vector<std::string> args = {"doc", "--viewer", probePath(), "--out", dir / "OUT.EXE", "--title", s.title};
  if (s.raw) args.push_back("--raw");
  if (s.password) args.insert(args.end(), {"--password-file", dir / "pw"});
  args.push_back(dir / "doc.txt");
  RunResult r = runPkg(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? readFile(dir / "OUT.EXE") : "";
}

TEST(PkgReproducible, SameInputsAndEpochGiveTheSameFile) {
  Epoch e("1700000000");
  for (Source s : {Source{}, Source{"plain\r\ntext\r\n", "Raw", true, false}, Source{.password = true}}) {
    std::string first = build(s), second = build(s);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << s.title << (s.password ? " with a password" : "");
  }
}

TEST(PkgReproducible, DerivedKeysStillDecodeTheText) {
  Epoch e("1700000000");
  // Many inputs, so that derived keys with an even text increment would show up.
  for (int i = 0; i < 24; i++) {
    TempDir dir;
    std::string text = "Line " + std::to_string(i) + " of many\n";
    writeFile(dir / "doc.txt", text);
    ASSERT_EQ(runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "doc.txt"}).status, 0);
    RunResult r = runPkg({"dump", "--text", dir / "D.EXE"});
    EXPECT_EQ(r.out, "Line " + std::to_string(i) + " of many\r\n") << r.err;
  }
}

TEST(PkgReproducible, AnyChangeGivesOtherBytes) {
  std::string base;
  {
    Epoch e("1700000000");
    base = build(Source{});
  }
  ASSERT_FALSE(base.empty());
  struct Case {
    const char* name;
    const char* epoch;
    Source source;
  } cases[] = {
      {"another epoch", "1700000001", Source{}},
      {"another text", "1700000000", Source{.text = "{index Start}Start\nSecond lime\n"}},
      {"another title", "1700000000", Source{.title = "Samf"}},
      {"no epoch: random keys", nullptr, Source{}},
  };
  for (const Case& c : cases) {
    Epoch e(c.epoch);
    std::string other = build(c.source);
    ASSERT_FALSE(other.empty()) << c.name;
    EXPECT_FALSE(other == base) << c.name;
  }
  // Without an epoch, two builds of the same source differ too.
  Epoch none(nullptr);
  EXPECT_FALSE(build(Source{}) == build(Source{}));
}

TEST(PkgReproducible, MalformedEpochIsRefused) {
  for (const char* bad : {"", "12a", "-5", "1.5", "99999999999999999999999"}) {
    Epoch e(bad);
    TempDir dir;
    writeFile(dir / "doc.txt", "x\n");
    RunResult r = runPkg({"doc", "--viewer", probePath(), "--out", dir / "D.EXE", dir / "doc.txt"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH is not a number of seconds"), std::string::npos) << r.err;
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{"doc.txt"}) << bad;
  }
}

}  // namespace
