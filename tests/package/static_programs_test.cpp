// The shipped Linux programs stand alone: statically linked, with nothing of glibc that
// loads at run time (NSS, locales from disk, dlopen) called from outside glibc, and
// working in an empty root that holds only the package, /proc and /dev.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/package_places.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/tmux_session.h"

namespace {

const std::string kDist = VRN_DIST_DIR;
const char* const kShipped[] = {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE", "vrn_doc.bare", "vrn_auth.bare"};

#define REQUIRE_STATIC() \
  if (!VRN_STATIC_PROGRAMS) GTEST_SKIP() << "this build links the programs dynamically (sanitizers, VRN_STATIC=OFF)"

TEST(StaticPrograms, FileSaysStaticallyLinked) {
  REQUIRE_STATIC();
  VRN_REQUIRE(runShell("command -v file >/dev/null") == 0, "file(1) is needed");
  for (const char* p : kShipped) {
    std::string out;
    ASSERT_EQ(runShell("file -b " + shellQuote(kDist + "/" + p), &out), 0) << out;
    bool isStatic =
        out.find("statically linked") != std::string::npos || out.find("static-pie linked") != std::string::npos;
    EXPECT_TRUE(isStatic) << p << ": " << out;
    EXPECT_EQ(out.find("interpreter"), std::string::npos) << p << ": " << out;
  }
}

// The linker's cross references (bare/NAME.map): for each symbol, the files that use
// it. Only the lines of the symbols asked for.
std::map<std::string, std::vector<std::string>> usersOf(const std::string& map, const std::set<std::string>& symbols) {
  std::map<std::string, std::vector<std::string>> users;
  std::ifstream in(map);
  std::string line, current;
  bool table = false, first = false;
  while (std::getline(in, line)) {
    if (!table) {
      table = line == "Cross Reference Table";
      continue;
    }
    if (line.empty()) continue;
    if (line[0] != ' ') {
      std::string name = line.substr(0, line.find(' '));
      current = symbols.count(name) ? name : "";
      first = true;  // the defining file stands on this line
      continue;
    }
    if (!current.empty() && !first) users[current].push_back(line.substr(line.find_first_not_of(' ')));
    first = false;
  }
  return users;
}

// What only glibc's run-time loading gives: a static program must not call it.
const std::set<std::string> kLoadingInterfaces = {
    "dlopen",        "dlmopen",       "dlsym",          "dlvsym",         "setlocale",     "newlocale",
    "uselocale",     "iconv_open",    "catopen",        "bindtextdomain", "getpwnam",      "getpwnam_r",
    "getpwuid",      "getpwuid_r",    "getgrnam",       "getgrnam_r",     "getgrgid",      "getgrgid_r",
    "getgrouplist",  "initgroups",    "getaddrinfo",    "getnameinfo",    "gethostbyname", "gethostbyname_r",
    "gethostbyaddr", "getservbyname", "getprotobyname", "getlogin",       "getlogin_r",    "getspnam",
    "getpwent",      "getgrent"};

TEST(StaticPrograms, NothingOutsideGlibcUsesItsRunTimeLoading) {
  REQUIRE_STATIC();
  for (const char* program : {"VRN.EXE", "VRN_DOC.EXE", "VRN_AUTH.EXE"}) {
    std::string map = std::string(VRN_BARE_DIR) + "/" + program + ".map";
    ASSERT_TRUE(fileExists(map)) << map;
    // The table is read at all: the programs' own reads are listed under read.
    std::map<std::string, std::vector<std::string>> own = usersOf(map, {"read"});
    bool ours = false;
    for (const std::string& user : own["read"]) ours = ours || user.find("libvrn_platform.a") != std::string::npos;
    EXPECT_TRUE(ours) << map << ": no user of read() from the platform layer found";
    for (const auto& [symbol, users] : usersOf(map, kLoadingInterfaces))
      for (const std::string& user : users)
        EXPECT_NE(user.find("/libc.a("), std::string::npos) << program << ": " << user << " uses " << symbol;
  }
}

// ---- An empty root: only the package, /proc and /dev -------------------------------

class EmptyRoot : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_STATIC();
    for (const char* d : {"proc", "dev"}) ASSERT_EQ(mkdir((root_ / d).c_str(), 0755), 0);
    std::string out;
    int probe = runShell(shellQuote(VRN_EMPTY_ROOT_RUN) + " --probe " + shellQuote(root_.path), &out);
    VRN_REQUIRE(probe == 0, "an empty root needs root and mount namespaces: " + out);
    place_ = placePackage(kDist, root_.path, shellQuote(VRN_EMPTY_ROOT_RUN) + " " + shellQuote(root_.path));
    ready_ = true;
  }
  TempDir root_;
  PackagePlace place_;
  bool ready_ = false;
};

TEST_F(EmptyRoot, ArchiveToolBothWays) {
  ASSERT_TRUE(ready_);
  std::string data(150000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7 + i / 251);
  // Beside the build machine's own run of the same programs, in the other direction.
  TempDir hostDir;
  PackagePlace host = placePackage(kDist, hostDir.path, "");
  EXPECT_TRUE(passArchive(place_, host, data) == data);
  EXPECT_TRUE(passArchive(host, place_, data) == data);
  EXPECT_EQ(listDir(root_.path), (std::vector<std::string>{"VRN.EXE", "VRN_AUTH.EXE", "VRN_DOC.EXE", "dev", "proc"}));
}

TEST_F(EmptyRoot, CheckerFindsThePackageIntact) {
  ASSERT_TRUE(ready_);
  expectPackageIntact(place_);
}

TEST_F(EmptyRoot, ViewerShowsTheManual) {
  ASSERT_TRUE(ready_);
  VRN_REQUIRE(haveTmux(), "tmux is needed");
  expectManualShown(place_, "Varkelon 1.4 for Linux x86-64", false);
}

}  // namespace
