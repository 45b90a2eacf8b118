// The fast file sum against the byte-by-byte reference: every kernel, every length
// and start phase around the vector widths, chained calls, and states off the seed cycle.
#include "format/file_sum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

void expectSameState(const FileSumState& a, const FileSumState& b, const char* what) {
  EXPECT_EQ(a.sum, b.sum) << what;
  EXPECT_EQ(a.p, b.p) << what;
  EXPECT_EQ(a.q, b.q) << what;
  EXPECT_EQ(a.r, b.r) << what;
}

class FileSumKernels : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (fileSumSelectKernel(GetParam()) != 0) GTEST_SKIP() << "kernel not supported by this CPU";
  }
  void TearDown() override { fileSumSelectKernel(kSumKernelAuto); }
};

// Lengths 0..1100 cover every tail after 16-, 32- and 256-byte rounds; offsets 0..300
// start every phase of the 256-step mask cycle with misaligned data.
TEST_P(FileSumKernels, EveryLengthAndPhaseMatchesReference) {
  std::vector<uint8_t> data = randomBytes(4096, 1);
  for (size_t off = 0; off < 300; off += 7) {
    for (size_t len = 0; len <= 1100; len += (len < 600 ? 1 : 13)) {
      FileSumState a, b;
      fileSumInit(&a);
      fileSumInit(&b);
      // Advance both by `off` bytes first, so the run starts mid-cycle.
      fileSumUpdateReference(&a, data.data(), off);
      fileSumUpdateReference(&b, data.data(), off);
      fileSumUpdate(&a, data.data() + off, len);
      fileSumUpdateReference(&b, data.data() + off, len);
      ASSERT_EQ(a.sum, b.sum) << "off " << off << " len " << len;
      ASSERT_EQ(a.p, b.p);
      ASSERT_EQ(a.q, b.q);
      ASSERT_EQ(a.r, b.r);
    }
  }
}

// The extremes of every byte: all 0x00, all 0x7F, all 0x80, all 0xFF, where the sign
// handling and the accumulators' width show.
TEST_P(FileSumKernels, ExtremeBytesMatchReference) {
  for (int fill : {0x00, 0x7F, 0x80, 0xFF}) {
    std::vector<uint8_t> data(3 * 1000 * 1000 + 77, uint8_t(fill));
    FileSumState a, b;
    fileSumInit(&a);
    fileSumInit(&b);
    fileSumUpdate(&a, data.data(), data.size());
    fileSumUpdateReference(&b, data.data(), data.size());
    expectSameState(a, b, "fill");
  }
}

// A file read in any division sums the same: 60000-byte blocks, odd pieces, one call.
TEST_P(FileSumKernels, ChainedCallsMatchOneCall) {
  std::vector<uint8_t> data = randomBytes(200003, 2);
  FileSumState whole, ref;
  fileSumInit(&whole);
  fileSumInit(&ref);
  fileSumUpdate(&whole, data.data(), data.size());
  fileSumUpdateReference(&ref, data.data(), data.size());
  expectSameState(whole, ref, "one call");
  std::mt19937 gen(3);
  for (int round = 0; round < 20; round++) {
    FileSumState pieces;
    fileSumInit(&pieces);
    size_t at = 0;
    while (at < data.size()) {
      size_t len = std::min(data.size() - at, size_t(gen() % (round < 10 ? 70 : 70000)));
      fileSumUpdate(&pieces, data.data() + at, len);
      at += len;
    }
    expectSameState(pieces, ref, "pieces");
  }
}

// A state that no file starts from still sums like the reference.
TEST_P(FileSumKernels, StatesOffTheSeedCycle) {
  std::vector<uint8_t> data = randomBytes(5000, 4);
  std::mt19937 gen(5);
  for (int i = 0; i < 200; i++) {
    FileSumState a{int32_t(gen()), uint8_t(gen()), uint8_t(gen()), uint8_t(gen())};
    FileSumState b = a;
    size_t len = 64 + gen() % 4000;
    fileSumUpdate(&a, data.data(), len);
    fileSumUpdateReference(&b, data.data(), len);
    expectSameState(a, b, "off cycle");
  }
}

std::string kernelName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Auto", "Table", "Sse2", "Avx2"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kernels, FileSumKernels,
                         ::testing::Values(int(kSumKernelAuto), int(kSumKernelTable), int(kSumKernelSse2),
                                           int(kSumKernelAvx2)),
                         kernelName);

// Fixed values computed by hand from the definition, so a change of the reference
// itself (or of the seeds, which would break every shipped package) is caught.
TEST(FileSumReference, KnownValues) {
  FileSumState s;
  fileSumInit(&s);
  // First mask: p 0x1B AND NOT q 0x64 = 0x1B. Byte 0x00 -> +0x1B.
  const uint8_t zero = 0;
  fileSumUpdateReference(&s, &zero, 1);
  EXPECT_EQ(s.sum, 0x1B);
  // Next state: p = 0x1B + 0xC3 = 0xDE, q = 0x64 + 0xC3 = 0x27, r = 0xDE + 0x27 + 0xC3 = 0xC8.
  EXPECT_EQ(s.p, 0xDE);
  EXPECT_EQ(s.q, 0x27);
  EXPECT_EQ(s.r, 0xC8);
  // Mask 0xDE & ~0x27 = 0xD8; byte 0x80: 0x80 ^ 0xD8 = 0x58, minus 256 for b's sign.
  const uint8_t high = 0x80;
  fileSumUpdateReference(&s, &high, 1);
  EXPECT_EQ(s.sum, 0x1B + 0x58 - 256);
}

TEST(FileSumReference, MaskCycleIs256Steps) {
  FileSumState s;
  fileSumInit(&s);
  std::vector<uint8_t> zeros(256, 0);
  fileSumUpdateReference(&s, zeros.data(), zeros.size());
  FileSumState start;
  fileSumInit(&start);
  EXPECT_EQ(s.p, start.p);
  EXPECT_EQ(s.q, start.q);
  EXPECT_EQ(s.r, start.r);
}

}  // namespace
