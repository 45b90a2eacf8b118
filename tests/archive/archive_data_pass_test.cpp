#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/cipher.h"
#include "archive/data_pass.h"
#include "platform/line_console.h"

namespace {

// The write leaves the position at the end, so it is rewound: a pass reads from the descriptor's
// current position. The caller closes the descriptor.
int memoryFile(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("data", 0);
  EXPECT_GE(fd, 0);
  if (!bytes.empty()) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// The size comes from seeking to the end, which moves the descriptor's position; pread then reads
// from offset 0 whatever that position is. A pass can't continue on the descriptor afterwards
// without another seek.
std::vector<uint8_t> contents(int fd) {
  std::vector<uint8_t> out(size_t(lseek(fd, 0, SEEK_END)));
  if (!out.empty()) {
    EXPECT_EQ(pread(fd, out.data(), out.size(), 0), ssize_t(out.size()));
  }
  return out;
}

CipherState keyed(const char* password, uint32_t salt) {
  uint32_t keyWords[6];
  deriveKeyWords(password, keyWords);
  CipherState st;
  initCipher(&st, keyWords, salt);
  return st;
}

// The whole input as one zero-filled run of words through the plain formulas.
std::vector<uint8_t> referenceEncrypt(const std::vector<uint8_t>& plain, CipherState* st) {
  // Rounds up to whole words, so 5 bytes take 2 words and the last 3 bytes stay zero. The result
  // is cut back to the plain length below, because the cipher works on words but the output keeps
  // the input's size.
  std::vector<uint32_t> words((plain.size() + 3) / 4, 0);
  if (!plain.empty()) memcpy(words.data(), plain.data(), plain.size());
  encryptWordsReference(st, words.data(), int(words.size()));
  std::vector<uint8_t> out(plain.size());
  if (!out.empty()) memcpy(out.data(), words.data(), out.size());
  return out;
}

class LengthClass : public ::testing::TestWithParam<int> {};

TEST_P(LengthClass, EncryptsLikeTheFormulasAndDecryptsBack) {
  int length = GetParam();
  // Seeding from the length gives each case its own data and salt, yet the same ones on every run,
  // so a failure can be repeated.
  std::mt19937 rng(uint32_t(length) * 31 + 1);
  std::vector<uint8_t> plain(static_cast<size_t>(length));
  for (auto& b : plain) b = uint8_t(rng());
  uint32_t salt = rng();

  int in = memoryFile(plain);
  int out = memoryFile({});
  CipherState enc = keyed("correct horse", salt);
  ASSERT_EQ(runDataPass(DATA_ENCRYPT, in, out, &enc, length, nullptr), DATA_PASS_OK);
  std::vector<uint8_t> stored = contents(out);

  CipherState ref = keyed("correct horse", salt);
  EXPECT_EQ(stored, referenceEncrypt(plain, &ref));
  EXPECT_EQ(enc.plainSum, ref.plainSum);
  EXPECT_EQ(enc.keySum, ref.keySum);
  // Equal sums alone could hide a generator that stopped at another place; s0 also compares the
  // state left behind after the last word.
  EXPECT_EQ(enc.s0, ref.s0);

  // Decrypt after a 44-byte header, as an archive holds it.
  std::vector<uint8_t> archive(44 + stored.size(), 0xAA);
  std::copy(stored.begin(), stored.end(), archive.begin() + 44);
  int arc = memoryFile(archive);
  // The pass starts at the current position and length counts data bytes only, so the header has
  // to be skipped here.
  lseek(arc, 44, SEEK_SET);
  int back = memoryFile({});
  CipherState dec = keyed("correct horse", salt);
  ASSERT_EQ(runDataPass(DATA_DECRYPT, arc, back, &dec, length, nullptr), DATA_PASS_OK);
  EXPECT_EQ(contents(back), plain);
  EXPECT_EQ(dec.plainSum, enc.plainSum);
  EXPECT_EQ(dec.keySum, enc.keySum);
  close(in);
  close(out);
  close(arc);
  close(back);
}

// A block is 60000 bytes. The small values cover each remainder of a 4-byte word, 59999 to 60004
// cover both sides of one block, and 120003 leaves a 3-byte tail after two.
INSTANTIATE_TEST_SUITE_P(Lengths, LengthClass,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 7, 59999, 60000, 60001, 60004, 100000, 120003, 150000));

TEST(DataPass, KeySumDependsOnPasswordSaltAndLengthOnly) {
  auto keySumOf = [](const char* pw, uint32_t salt, const std::vector<uint8_t>& data) {
    int in = memoryFile(data), out = memoryFile({});
    CipherState st = keyed(pw, salt);
    EXPECT_EQ(runDataPass(DATA_ENCRYPT, in, out, &st, int32_t(data.size()), nullptr), DATA_PASS_OK);
    close(in);
    close(out);
    return st.keySum;
  };
  // 61001 bytes are one block and a 1001-byte tail that ends inside a word, so data leaking into
  // the key sum through the padding of the last word would show as well.
  std::vector<uint8_t> zeros(61001, 0), ones(61001, 0xFF);
  EXPECT_EQ(keySumOf("pw", 5, zeros), keySumOf("pw", 5, ones));
  EXPECT_NE(keySumOf("pw", 5, zeros), keySumOf("pX", 5, zeros));
  EXPECT_NE(keySumOf("pw", 5, zeros), keySumOf("pw", 6, zeros));
}

TEST(DataPass, DifferentSaltsDifferThroughout) {
  std::vector<uint8_t> data(4000, 'x');
  std::vector<uint8_t> a, b;
  for (uint32_t salt : {1u, 2u}) {
    int in = memoryFile(data), out = memoryFile({});
    CipherState st = keyed("same", salt);
    ASSERT_EQ(runDataPass(DATA_ENCRYPT, in, out, &st, 4000, nullptr), DATA_PASS_OK);
    (salt == 1 ? a : b) = contents(out);
    close(in);
    close(out);
  }
  int sameWords = 0;
  for (size_t i = 0; i < 4000; i += 4)
    if (memcmp(&a[i], &b[i], 4) == 0) sameWords++;
  // The 4000 bytes make 1000 words. Two unrelated streams may agree in a word by chance, so one
  // match is tolerated.
  EXPECT_LE(sameWords, 1);
}

TEST(DataPass, ShortInputReadsAsZerosAndTheFullLengthIsWritten) {
  // An archive cut short: what is missing decrypts as zero words would.
  const int length = 60000 + 10;
  // The first block is complete and the tail holds 3 of its 10 bytes, so the pass has to supply 7
  // zeros itself.
  std::vector<uint8_t> present(60000 + 3, 0x5A);
  int in = memoryFile(present), out = memoryFile({});
  CipherState st = keyed("pw", 1);
  ASSERT_EQ(runDataPass(DATA_DECRYPT, in, out, &st, length, nullptr), DATA_PASS_OK);
  std::vector<uint8_t> got = contents(out);
  ASSERT_EQ(got.size(), size_t(length));

  // 60010 bytes round up to 15003 words. Those past the 60003 present bytes stay zero, which is
  // what the pass should have seen.
  std::vector<uint32_t> words(15003, 0);
  memcpy(words.data(), present.data(), present.size());
  CipherState ref = keyed("pw", 1);
  decryptWordsReference(&ref, words.data(), 15000, 0);
  // The tail is decrypted separately, as the pass does it: 10 bytes are two full words and 2 bytes
  // of a third, hence 3 words and a remainder of 2. The remainder matters for the plain sum
  // compared below.
  decryptWordsReference(&ref, words.data() + 15000, 3, 2);
  EXPECT_EQ(memcmp(got.data(), words.data(), size_t(length)), 0);
  EXPECT_EQ(st.plainSum, ref.plainSum);
  close(in);
  close(out);
}

// An input shorter than its length when encrypting has changed while it was read:
// in a full block and in the tail alike; the exact length is no change.
TEST(DataPass, EncryptingAShortInputIsAChangedInput) {
  struct Case {
    int present, length;
    DataPassResult result;
  };
  // In order: one byte missing from a full block, one missing from a 3-byte tail, no input at all,
  // and a tail that is complete.
  const Case cases[] = {{59999, 60000, DATA_PASS_INPUT_CHANGED},
                        {60000 + 2, 60000 + 3, DATA_PASS_INPUT_CHANGED},
                        {0, 5, DATA_PASS_INPUT_CHANGED},
                        {60003, 60003, DATA_PASS_OK}};
  for (const Case& c : cases) {
    int in = memoryFile(std::vector<uint8_t>(size_t(c.present), 7)), out = memoryFile({});
    CipherState st = keyed("pw", 1);
    EXPECT_EQ(runDataPass(DATA_ENCRYPT, in, out, &st, c.length, nullptr), c.result) << c.present;
    close(in);
    close(out);
  }
}

TEST(DataPass, WriteFailureIsReported) {
  std::vector<uint8_t> data(70000, 1);
  int in = memoryFile(data);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test process; ignored,
  // the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  CipherState st = keyed("pw", 1);
  EXPECT_EQ(runDataPass(DATA_ENCRYPT, in, fds[1], &st, 70000, nullptr), DATA_PASS_WRITE_FAILED);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  close(in);
}

TEST(DataPass, ReadFailureIsReported) {
  int out = memoryFile({});
  // A directory can be opened for reading, but read on it fails, which gives a read error without
  // a damaged device.
  int dirFd = open("/", O_RDONLY | O_DIRECTORY);
  CipherState st = keyed("pw", 1);
  EXPECT_EQ(runDataPass(DATA_ENCRYPT, dirFd, out, &st, 100, nullptr), DATA_PASS_READ_FAILED);
  close(dirFd);
  close(out);
}

TEST(DataPass, ProgressPercentages) {
  struct Case {
    int32_t length;
    int64_t position;
    int percent;
  } cases[] = {
      {150000, 60000, 40},                         // two and a half blocks, encrypting
      {150000, 120000, 80},  {120000, 60044, 50},  // two blocks, decrypting: the header counts
      {120000, 120044, 100}, {100000, 60000, 60}, {2147483647, 60000, 0}, {2147483647, 2147460000, 99},
  };
  // Results are rounded down: 2147460000 of 2147483647 is 99, not 100. Near that length, position
  // times 100 no longer fits in 32 bits.
  for (const Case& c : cases) EXPECT_EQ(progressPercent(c.length, c.position), c.percent) << c.position;
}

// ---- the writer thread against the one-thread path --------------------------------

struct PassRun {
  DataPassResult result;
  int err;
  std::vector<uint8_t> out;
  std::string progress;  // what the pass printed after "X: 0 %", redirected
  CipherState state;
};

// One data pass with its progress redirected to a file; outLimit >= 0 is a file size
// limit for the pass, so the output fills up part way as on a full disk (EFBIG).
PassRun runPass(bool oneThread, DataDirection direction, const std::vector<uint8_t>& input, int offset, int32_t length,
                long outLimit = -1) {
  if (oneThread) setenv("VRN_ONE_THREAD", "1", 1);
  else unsetenv("VRN_ONE_THREAD");
  int in = memoryFile(input);
  lseek(in, offset, SEEK_SET);
  int out = memfd_create("out", 0);
  int log = memfd_create("log", 0);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(log, STDOUT_FILENO);
  conReset();
  conWrite("X: ");
  ProgressSpot spot = {conWhereX(), conWhereY(), 0};
  conWrite("0 %");

  PassRun r;
  r.state = keyed("pw", 77);
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  if (outLimit >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = {rlim_t(outLimit), limit.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  }
  r.result = runDataPass(direction, in, out, &r.state, length, &spot);
  r.err = errno;
  setrlimit(RLIMIT_FSIZE, &limit);
  conFlush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  conReset();
  unsetenv("VRN_ONE_THREAD");

  std::vector<uint8_t> logged = contents(log);
  r.progress.assign(logged.begin(), logged.end());
  r.progress.erase(0, 6);
  r.out = contents(out);
  close(in);
  close(out);
  close(log);
  return r;
}

// One figure for each whole block and none for the tail: length 150000 from start 0 gives 40 and
// 80, and the last 30000 bytes print nothing. Start is 44 for a decryption, whose position
// includes the header.
std::string progressOf(int32_t length, int64_t start, int blocks) {
  std::string s;
  for (int b = 1; b <= blocks; b++)
    s += "\rX: " + std::to_string(progressPercent(length, start + int64_t(b) * 60000)) + " %";
  return s;
}

class BothPaths : public ::testing::TestWithParam<int> {};

// Archive data, restored data, both sums and every progress figure are the same
// whether the writes run in the second thread or in line.
TEST_P(BothPaths, GiveTheSameBytesSumsAndProgress) {
  int length = GetParam();
  std::mt19937 rng(uint32_t(length) + 5);
  std::vector<uint8_t> plain(static_cast<size_t>(length));
  for (auto& b : plain) b = uint8_t(rng());

  PassRun threaded = runPass(false, DATA_ENCRYPT, plain, 0, length);
  PassRun inLine = runPass(true, DATA_ENCRYPT, plain, 0, length);
  ASSERT_EQ(threaded.result, DATA_PASS_OK);
  ASSERT_EQ(inLine.result, DATA_PASS_OK);
  EXPECT_TRUE(threaded.out == inLine.out);
  EXPECT_EQ(threaded.out.size(), plain.size());
  EXPECT_EQ(threaded.state.plainSum, inLine.state.plainSum);
  EXPECT_EQ(threaded.state.keySum, inLine.state.keySum);
  EXPECT_EQ(threaded.progress, progressOf(length, 0, length / 60000));
  EXPECT_EQ(inLine.progress, threaded.progress);
  // Has to match the password and salt that runPass uses.
  CipherState ref = keyed("pw", 77);
  EXPECT_TRUE(threaded.out == referenceEncrypt(plain, &ref));

  std::vector<uint8_t> archive(44, 0xAA);
  archive.insert(archive.end(), threaded.out.begin(), threaded.out.end());
  PassRun back = runPass(false, DATA_DECRYPT, archive, 44, length);
  PassRun backInLine = runPass(true, DATA_DECRYPT, archive, 44, length);
  ASSERT_EQ(back.result, DATA_PASS_OK);
  EXPECT_TRUE(back.out == plain);
  EXPECT_TRUE(backInLine.out == plain);
  EXPECT_EQ(back.state.plainSum, threaded.state.plainSum);
  EXPECT_EQ(back.state.keySum, threaded.state.keySum);
  EXPECT_EQ(back.progress, progressOf(length, 44, length / 60000));
  EXPECT_EQ(backInLine.progress, back.progress);
}

// The length classes, blocks around a 16-block read, and a few MiB.
INSTANTIATE_TEST_SUITE_P(Lengths, BothPaths,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 59999, 60000, 60001, 120003, 15 * 60000 + 1, 16 * 60000,
                                           16 * 60000 + 4, 33 * 60000 + 2, 3 * 1048576 + 7));

// A write that fails part way through a batch: the pass stops with the write error, and
// the progress shows exactly the blocks that reached the output, as in line.
TEST(DataPass, WriteFailingInTheMiddleShowsOnlyTheBlocksWritten) {
  const int32_t length = 40 * 60000 + 9;
  std::vector<uint8_t> plain(size_t(length), 0x33);
  // These stop the output 100 bytes into block 22, exactly after block 16, one byte before the end
  // of block 3, and one byte before the end of the 9-byte tail. Dividing by 60000 gives the blocks
  // shown: 21, 16, 2 and 40.
  for (long limit : {21L * 60000 + 100, 16L * 60000, 3L * 60000 - 1, 40L * 60000 + 8}) {
    PassRun threaded = runPass(false, DATA_ENCRYPT, plain, 0, length, limit);
    PassRun inLine = runPass(true, DATA_ENCRYPT, plain, 0, length, limit);
    EXPECT_EQ(threaded.result, DATA_PASS_WRITE_FAILED) << limit;
    EXPECT_EQ(threaded.err, EFBIG) << limit;
    // The part of a block that still fitted stays in the file, though it earns no progress figure.
    EXPECT_EQ(threaded.out.size(), size_t(limit)) << limit;
    EXPECT_EQ(threaded.progress, progressOf(length, 0, int(limit / 60000))) << limit;
    EXPECT_EQ(inLine.result, DATA_PASS_WRITE_FAILED) << limit;
    EXPECT_EQ(inLine.progress, threaded.progress) << limit;
  }
}

// An input that ends early in the middle of a batch: the whole blocks before it are
// written and shown, then the pass reports the change.
TEST(DataPass, InputEndingInsideABatchKeepsTheBlocksBefore) {
  const int32_t length = 40 * 60000;
  // Twenty blocks and 5 bytes: block 21 comes up short, and its 5 bytes must not reach the output.
  std::vector<uint8_t> present(size_t(20 * 60000 + 5), 0x44);
  for (bool oneThread : {false, true}) {
    PassRun r = runPass(oneThread, DATA_ENCRYPT, present, 0, length);
    EXPECT_EQ(r.result, DATA_PASS_INPUT_CHANGED);
    EXPECT_EQ(r.out.size(), size_t(20 * 60000));
    EXPECT_EQ(r.progress, progressOf(length, 0, 20));
  }
}

}  // namespace
