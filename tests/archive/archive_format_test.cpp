#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "format/le.h"

namespace {

ArchiveHeader sampleHeader(uint32_t plainSum, uint32_t keySum, uint32_t salt) {
  ArchiveHeader h;
  fillArchiveHeader(&h, "REPORT.DOC", 0x2A4F, 0x6D9D, 0x21, 123456);
  sealArchiveHeader(&h, plainSum, keySum, salt);
  return h;
}

TEST(ArchiveFormat, FieldsLieAtTheirOffsets) {
  ArchiveHeader h;
  // The fields get different bytes, so a swapped pair or a wrong byte order shows in the reads
  // below.
  fillArchiveHeader(&h, "A", 0x1122, 0x3344, 0x5566, int32_t(0x778899AA));
  h.plainSum = 0x01020304;
  // Set directly instead of by sealing, so that the bytes at 28 to 43 are known in advance.
  h.keySum = 0x05060708;
  h.headerCheck = 0x090A0B0C;
  h.saltWord = 0x0D0E0F10;
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  const uint8_t magic[6] = {'V', 'R', 'N', '!', 0x0D, 0x0A};
  EXPECT_EQ(memcmp(raw, magic, 6), 0);
  EXPECT_EQ(raw[6], uint8_t('A' + kNameScrambleStart));
  EXPECT_EQ(readLe16(raw + 18), 0x1122);
  EXPECT_EQ(readLe16(raw + 20), 0x3344);
  EXPECT_EQ(readLe16(raw + 22), 0x5566);
  EXPECT_EQ(readLe32(raw + 24), 0x778899AAu);
  EXPECT_EQ(readLe32(raw + 28), 0x01020304u);
  EXPECT_EQ(readLe32(raw + 32), 0x05060708u);
  EXPECT_EQ(readLe32(raw + 36), 0x090A0B0Cu);
  EXPECT_EQ(readLe32(raw + 40), 0x0D0E0F10u);
  uint8_t checks[16];
  encodeArchiveChecks(&h, checks);
  EXPECT_EQ(memcmp(checks, raw + 28, 16), 0);
  ArchiveHeader back;
  decodeArchiveHeader(raw, 44, &back);
  EXPECT_EQ(memcmp(&back, &h, sizeof h), 0);
}

TEST(ArchiveFormat, NameScramblingAddsARisingSequenceToAllTwelveBytes) {
  uint8_t name[12] = {'D', 'A', 'T', 'A', '.', 'T', 'X', 'T', 0, 0, 0, 0};
  uint8_t plain[12];
  memcpy(plain, name, 12);
  scrambleName(name);
  // The sum is cut to one byte and may wrap. The four zero bytes behind the name are scrambled
  // like the rest.
  for (int i = 0; i < 12; i++) EXPECT_EQ(name[i], uint8_t(plain[i] + kNameScrambleStart + i * kNameScrambleStep)) << i;
  unscrambleName(name);
  EXPECT_EQ(memcmp(name, plain, 12), 0);

  ArchiveHeader h;
  // Twelve characters fill the field with no room for a terminator, so storedNameText has to
  // supply the end, and text needs 13 bytes.
  fillArchiveHeader(&h, "TWELVECHARS!", 0, 0, 0, 0);
  char text[13];
  storedNameText(&h, text);
  EXPECT_STREQ(text, "TWELVECHARS!");
}

TEST(ArchiveFormat, HeaderCheckByHand) {
  ArchiveHeader h = {};
  memcpy(h.magic, kArchiveMagic, 6);
  h.storedName[0] = 0x80;  // -128
  h.storedName[1] = 0xFF;  // -1
  h.storedName[2] = 0x7F;  // +127
  h.dateStamp = 0xFFFF;
  h.timeStamp = 0x0002;
  h.attributes = 0x0001;  // the three sum to 0x10002, which wraps to 2
  h.dataLength = 0x1234;
  h.plainSum = 3;
  h.keySum = 0x80000001;
  uint32_t magicSum = 'V' + 'R' + 'N' + '!' + 0x0D + 0x0A;
  // The product keeps its low 32 bits, 0x80000003. The name bytes count as signed and add -2, the
  // magic adds 302 and the wrapped words 2, which gives 0x80000131. The length is XORed in after
  // the sums, for 0x80001305.
  uint32_t want = (3u * 0x80000001u) + uint32_t(-128 - 1 + 127) + magicSum + 2u;
  want ^= 0x1234u;
  EXPECT_EQ(computeHeaderCheck(&h), want);
}

TEST(ArchiveFormat, EmptyInputGivesSaltWordNotSalt) {
  ArchiveHeader h;
  fillArchiveHeader(&h, "EMPTY.TXT", 0, 0, 0x20, 0);
  sealArchiveHeader(&h, 0, 0, 0xC0FFEE42);
  // With both sums 0 the stored word is the complement of the salt, 0x3F0011BD.
  EXPECT_EQ(h.saltWord, ~0xC0FFEE42u);
  EXPECT_EQ(h.headerCheck, computeHeaderCheck(&h) + h.saltWord);
  EXPECT_EQ(recoverSalt(&h), 0xC0FFEE42u);
}

TEST(ArchiveFormat, SaltIsRecoveredFromTheCheckWords) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; i++) {
    uint32_t salt = rng(), plainSum = rng(), keySum = rng();
    // Edge values that random words would hardly hit. Rounds divisible by 77, the first included,
    // get both.
    if (i % 7 == 0) plainSum = 0;
    if (i % 11 == 0) keySum = 0xFFFFFFFF;
    ArchiveHeader h = sampleHeader(plainSum, keySum, salt);
    ASSERT_EQ(validateArchiveHeader(&h), ARCHIVE_OK);
    ASSERT_EQ(recoverSalt(&h), salt) << i;
  }
}

TEST(ArchiveFormat, EveryChangedHeaderByteIsCaught) {
  ArchiveHeader h = sampleHeader(0x31415926, 0x27182818, 0xDEADBEEF);
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  for (int offset = 0; offset < 44; offset++) {
    if (offset >= 28 && offset < 36) continue;  // the sums: see below
    for (int flip : {0x01, 0x80, 0xFF}) {
      uint8_t bad[44];
      memcpy(bad, raw, 44);
      bad[offset] ^= uint8_t(flip);
      ArchiveHeader back;
      decodeArchiveHeader(bad, 44, &back);
      // The magic in bytes 0 to 5 is judged before the header check, so damage there gives the
      // other verdict.
      ArchiveVerdict want = offset < 6 ? ARCHIVE_NOT_ARCHIVE : ARCHIVE_HEADER_BAD;
      EXPECT_EQ(validateArchiveHeader(&back), want) << "offset " << offset << " flip " << flip;
    }
  }
  // A sum changes the product unless the other sum is 0.
  for (int offset = 28; offset < 36; offset++) {
    uint8_t bad[44];
    memcpy(bad, raw, 44);
    // The lowest bit of a byte is enough to move the 32-bit product here: at offset 31 it changes
    // by 2^24 * 0x27182818, which leaves 0x18000000 below 2^32. A higher bit need not, as this
    // keySum is a multiple of 8.
    bad[offset] ^= 0x01;
    ArchiveHeader back;
    decodeArchiveHeader(bad, 44, &back);
    EXPECT_EQ(validateArchiveHeader(&back), ARCHIVE_HEADER_BAD) << offset;
  }
  ArchiveHeader zeroKey = sampleHeader(0x1234, 0, 5);
  // With keySum 0 the product is 0 for any plainSum, so a change after sealing still passes.
  zeroKey.plainSum = 0x9999;
  EXPECT_EQ(validateArchiveHeader(&zeroKey), ARCHIVE_OK);
}

TEST(ArchiveFormat, ShortFilesFailTheFirstCheckThatTheyCannotMeet) {
  ArchiveHeader h = sampleHeader(1, 2, 3);
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  for (size_t n = 0; n < 44; n++) {
    ArchiveHeader back;
    decodeArchiveHeader(raw, n, &back);
    EXPECT_EQ(validateArchiveHeader(&back), n < 6 ? ARCHIVE_NOT_ARCHIVE : ARCHIVE_HEADER_BAD) << n;
  }
}

TEST(ArchiveFormat, NegativeLengthWithAValidCheckIsRefused) {
  ArchiveHeader h;
  fillArchiveHeader(&h, "NEG.TXT", 0, 0, 0x20, -10);
  // Sealing makes the check word match, which leaves the sign of the length as the reason for
  // refusal.
  sealArchiveHeader(&h, 0, 0, 99);
  EXPECT_EQ(validateArchiveHeader(&h), ARCHIVE_LENGTH_BAD);
  fillArchiveHeader(&h, "MAX.TXT", 0, 0, 0x20, INT32_MAX);
  sealArchiveHeader(&h, 0, 0, 99);
  EXPECT_EQ(validateArchiveHeader(&h), ARCHIVE_OK);
}

TEST(ArchiveFormat, ReadingFromAFileMatchesReadingFromMemory) {
  ArchiveHeader h = sampleHeader(11, 22, 33);
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  // Empty, inside the magic, inside the plainSum field, and whole.
  for (size_t n : {size_t(0), size_t(5), size_t(30), size_t(44)}) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(raw, 1, n, f);
    // The header is read through the descriptor, past the stdio buffer, so the bytes must be
    // flushed and the offset set back first.
    fflush(f);
    rewind(f);
    ArchiveHeader fromFile, fromMemory;
    // A short file is no read error: the call returns 0, and the verdict is left to
    // validateArchiveHeader.
    ASSERT_EQ(readArchiveHeader(fileno(f), &fromFile), 0);
    decodeArchiveHeader(raw, n, &fromMemory);
    EXPECT_EQ(memcmp(&fromFile, &fromMemory, sizeof fromFile), 0) << n;
    fclose(f);
  }
}

}  // namespace
