#include "archive/data_pass.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/cipher.h"

namespace {

int memoryFile(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("data", 0);
  EXPECT_GE(fd, 0);
  if (!bytes.empty()) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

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
  EXPECT_EQ(enc.s0, ref.s0);

  // Decrypt after a 44-byte header, as an archive holds it.
  std::vector<uint8_t> archive(44 + stored.size(), 0xAA);
  std::copy(stored.begin(), stored.end(), archive.begin() + 44);
  int arc = memoryFile(archive);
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

INSTANTIATE_TEST_SUITE_P(Lengths, LengthClass,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 7, 59999, 60000, 60001, 60004, 100000,
                                           120003, 150000));

TEST(DataPass, KeySumDependsOnPasswordSaltAndLengthOnly) {
  auto keySumOf = [](const char* pw, uint32_t salt, const std::vector<uint8_t>& data) {
    int in = memoryFile(data), out = memoryFile({});
    CipherState st = keyed(pw, salt);
    EXPECT_EQ(runDataPass(DATA_ENCRYPT, in, out, &st, int32_t(data.size()), nullptr), DATA_PASS_OK);
    close(in);
    close(out);
    return st.keySum;
  };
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
  EXPECT_LE(sameWords, 1);
}

TEST(DataPass, ShortInputReadsAsZerosAndTheFullLengthIsWritten) {
  // An archive cut short: what is missing decrypts as zero words would.
  const int length = 60000 + 10;
  std::vector<uint8_t> present(60000 + 3, 0x5A);
  int in = memoryFile(present), out = memoryFile({});
  CipherState st = keyed("pw", 1);
  ASSERT_EQ(runDataPass(DATA_DECRYPT, in, out, &st, length, nullptr), DATA_PASS_OK);
  std::vector<uint8_t> got = contents(out);
  ASSERT_EQ(got.size(), size_t(length));

  std::vector<uint32_t> words(15003, 0);
  memcpy(words.data(), present.data(), present.size());
  CipherState ref = keyed("pw", 1);
  decryptWordsReference(&ref, words.data(), 15000, 0);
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
  const Case cases[] = {{59999, 60000, DATA_PASS_INPUT_CHANGED}, {60000 + 2, 60000 + 3, DATA_PASS_INPUT_CHANGED},
                        {0, 5, DATA_PASS_INPUT_CHANGED}, {60003, 60003, DATA_PASS_OK}};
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
  signal(SIGPIPE, SIG_IGN);
  CipherState st = keyed("pw", 1);
  EXPECT_EQ(runDataPass(DATA_ENCRYPT, in, fds[1], &st, 70000, nullptr), DATA_PASS_WRITE_FAILED);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  close(in);
}

TEST(DataPass, ReadFailureIsReported) {
  int out = memoryFile({});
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
      {150000, 60000, 40},   // two and a half blocks, encrypting
      {150000, 120000, 80},
      {120000, 60044, 50},   // two blocks, decrypting: the header counts
      {120000, 120044, 100},
      {100000, 60000, 60},
      {2147483647, 60000, 0},
      {2147483647, 2147460000, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(progressPercent(c.length, c.position), c.percent) << c.position;
}

}  // namespace
