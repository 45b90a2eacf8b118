// The checker's computeFileSum on real files: block boundaries, its own trailer, the
// exact-text rule for its own path, and the name of its own file.
#include "checker/file_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "format/file_sum.h"
#include "tests/support/temp_dir.h"

namespace {

// Members are built in declaration order, so folder must stay above dir, which copies its path.
// The zeroed state leaves ownPath empty until a test fills it. One buffer serves every
// computeFileSum call of a test and is freed here, not by the checker.
struct Fixture {
  TempDir folder;
  std::string dir = folder.path;
  CheckerState st{};
  Fixture() { st.buffer = static_cast<uint8_t*>(malloc(kCheckBufferSize)); }
  ~Fixture() { free(st.buffer); }
  // O_TRUNC lets a loop write the same name again with a shorter or longer body and no rest of the
  // last one. The returned text is what the tests later copy into ownPath.
  std::string write(const char* name, const std::vector<uint8_t>& data) {
    std::string p = dir + "/" + name;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    return p;
  }
};

std::vector<uint8_t> bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

// Sums all n bytes in a single update, so no block boundary can influence the expected value.
int32_t referenceSum(const uint8_t* p, size_t n) {
  FileSumState s;
  fileSumInit(&s);
  fileSumUpdateReference(&s, p, n);
  return s.sum;
}

TEST(ComputeFileSum, WholeFileAcrossBlockBoundaries) {
  Fixture f;
  strcpy(f.st.ownPath, "/nonexistent/VRN_AUTH.EXE");
  // Sizes lie around multiples of 60000: one byte short, exact, one over, exactly two, and 180007
  // as three and 7 bytes more.
  for (size_t n : {size_t(1), size_t(59999), size_t(60000), size_t(60001), size_t(120000), size_t(180007)}) {
    std::vector<uint8_t> data = bytes(n, uint32_t(n));
    std::string p = f.write("VRN.EXE", data);
    EXPECT_EQ(computeFileSum(&f.st, p.c_str()), referenceSum(data.data(), n)) << n;
  }
}

TEST(ComputeFileSum, MissingFileIsZero) {
  Fixture f;
  EXPECT_EQ(computeFileSum(&f.st, (f.dir + "/NOPE.EXE").c_str()), 0);
}

TEST(ComputeFileSum, OwnFileLeavesOutAndReadsItsTrailer) {
  Fixture f;
  // With 4 bytes the file is all trailer and the sum covers nothing; 60004 leaves exactly 60000
  // bytes to sum and 60005 leaves 60001.
  for (size_t n : {size_t(4), size_t(5), size_t(60004), size_t(60005), size_t(100000)}) {
    std::vector<uint8_t> data = bytes(n, 7);
    std::string p = f.write("VRN_AUTH.EXE", data);
    strcpy(f.st.ownPath, p.c_str());
    // A preset value, so a call that never stores the trailer fails below.
    f.st.storedSum = 12345;
    int32_t s = computeFileSum(&f.st, p.c_str());
    EXPECT_EQ(s, referenceSum(data.data(), n - 4)) << n;
    // The trailer is little-endian: bytes 01 02 00 00 read as 513.
    uint32_t tail =
        uint32_t(data[n - 4]) | uint32_t(data[n - 3]) << 8 | uint32_t(data[n - 2]) << 16 | uint32_t(data[n - 1]) << 24;
    EXPECT_EQ(uint32_t(f.st.storedSum), tail) << n;
  }
}

// Only the exact text of ownPath counts as the checker's own file.
TEST(ComputeFileSum, OwnPathIsAnExactTextMatch) {
  Fixture f;
  std::vector<uint8_t> data = bytes(1000, 9);
  std::string p = f.write("VRN_AUTH.EXE", data);
  strcpy(f.st.ownPath, p.c_str());
  // Names the same file through another text, so the last 4 bytes are summed like the rest.
  std::string other = f.dir + "/./VRN_AUTH.EXE";
  EXPECT_EQ(computeFileSum(&f.st, other.c_str()), referenceSum(data.data(), data.size()));
}

// Shorter than its own trailer: nothing to sum, so it reads as not found.
TEST(ComputeFileSum, OwnFileShorterThanTrailer) {
  Fixture f;
  std::string p = f.write("VRN_AUTH.EXE", {0x41, 0x42});
  strcpy(f.st.ownPath, p.c_str());
  EXPECT_EQ(computeFileSum(&f.st, p.c_str()), 0);
}

TEST(BuildOwnPath, Cases) {
  struct Case {
    const char* program;
    const char* own;
  } cases[] = {
      {"/opt/pkg/VRN_AUTH.EXE", "/opt/pkg/VRN_AUTH.EXE"},
      {"/opt/pkg/vrn_auth.exe", "/opt/pkg/VRN_AUTH.EXE"},
      {"/opt/pkg/CHECK.EXE", "/opt/pkg/VRN_AUTH.EXE"},
      // The directory keeps its case: upper-casing would name another one here.
      {"/Opt/Mixed Case/check", "/Opt/Mixed Case/VRN_AUTH.EXE"},
      {"VRN_AUTH.EXE", "VRN_AUTH.EXE"},
      {"/VRN_AUTH", "/VRN_AUTH.EXE"},
  };
  for (const Case& c : cases) {
    char out[4096];
    ASSERT_EQ(buildOwnPath(c.program, out, sizeof out), 0) << c.program;
    EXPECT_STREQ(out, c.own) << c.program;
  }
  // The directory part alone has 18 characters, more than the 16 bytes given, so the call must
  // refuse.
  char small[16];
  EXPECT_EQ(buildOwnPath("/a/long/directory/x", small, sizeof small), -1);
}

}  // namespace
