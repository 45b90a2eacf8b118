// Streams, fast scans, header sum and decoding, password digest and the language block.
#include "format/doc_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "format/byte_scan.h"
#include "format/le.h"

namespace {

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(g());
  return v;
}

TEST(AdditiveStream, FastDecodeMatchesReferenceBitForBit) {
  // Lengths around the vector widths and unaligned starts, over many key pairs.
  std::vector<uint8_t> base = randomBytes(1200, 1);
  const size_t lengths[] = {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 300, 1031};
  // The steps give 7 starts and 9 increments, 63 key pairs, among them increment 0, where the key
  // never changes.
  for (int start = 0; start < 256; start += 37)
    for (int inc = 0; inc < 256; inc += 29)
      for (size_t len : lengths)
        for (size_t shift : {size_t(0), size_t(3)}) {
          std::vector<uint8_t> a(base.begin() + long(shift), base.begin() + long(shift + len)), b = a, c = a;
          // Decoding works in place and advances its stream, so each of the three decoders needs
          // its own copy of both.
          AdditiveStream sa{uint8_t(start), uint8_t(inc)}, sb = sa, sc = sa;
          streamDecode(&sa, a.data(), len);
          streamDecodeReference(&sb, b.data(), len);
          streamDecodePortable(&sc, c.data(), len);
          ASSERT_EQ(a, b) << start << " " << inc << " " << len;
          ASSERT_EQ(c, b) << start << " " << inc << " " << len;
          // The end value must agree too, or the next call on the same stream would go on with the
          // wrong key.
          ASSERT_EQ(sa.value, sb.value);
          ASSERT_EQ(sc.value, sb.value);
        }
}

TEST(AdditiveStream, EncodeIsTheInverseAndRunsOnAcrossCalls) {
  std::vector<uint8_t> plain = randomBytes(5000, 2), data = plain;
  AdditiveStream e{0x9C, 0x35};
  // Uneven pieces: the stream carries on where the last call stopped.
  streamEncode(&e, data.data(), 1);
  streamEncode(&e, data.data() + 1, 999);
  streamEncode(&e, data.data() + 1000, 4000);
  // Decoding in one call what was encoded in three shows that the split leaves no trace in the
  // bytes or in the final key.
  std::vector<uint8_t> ref = data;
  AdditiveStream r{0x9C, 0x35};
  streamDecodeReference(&r, ref.data(), ref.size());
  EXPECT_EQ(ref, plain);
  EXPECT_EQ(r.value, e.value);
  // Without this, an encoder and a decoder that both did nothing would pass.
  EXPECT_NE(data, plain);
}

TEST(TextStream, EnteredAtAnyOffsetGivesTheKeyOfThatByte) {
  DocumentHeader h{};
  h.keyA = 0x5B;
  h.keyB = 0xE7;
  const int32_t textStart = 100000;
  AdditiveStream run = textStreamAt(&h, textStart, textStart);
  // With these keys the XOR is 0xBC, whose complement is 0x43; the AND is 0x43 as well.
  EXPECT_EQ(run.value, uint8_t(~(0x5B ^ 0xE7)));
  EXPECT_EQ(run.increment, uint8_t(0x5B & 0xE7));
  // Walking the stream byte by byte from textStart - 300 gives the value at every offset.
  AdditiveStream walk = textStreamAt(&h, textStart, textStart - 300);
  for (int32_t p = textStart - 300; p < textStart + 3000; p++) {
    ASSERT_EQ(textStreamAt(&h, textStart, p).value, walk.value) << p;
    walk.value = uint8_t(walk.value + walk.increment);
  }
  // 256 steps add a multiple of 256, so the 8-bit key is back at its start whatever the increment.
  EXPECT_EQ(textStreamAt(&h, textStart, textStart + 256).value, run.value);
}

TEST(ByteScan, CountAndFindMatchAPlainLoop) {
  std::vector<uint8_t> data = randomBytes(70000, 3);
  // The step is worked out after the byte has become 13, so it is 1 + 13 % 7 = 7: each seventh
  // byte is a line end, besides those the random data already holds.
  for (size_t i = 0; i < data.size(); i += 1 + data[i] % 7) data[i] = 13;  // dense line ends
  for (int32_t from : {0, 1, 5, 31}) {
    // Lengths lie around 32-byte steps. An 8-bit counter per byte lane can reach 255 after 255 *
    // 32 = 8160 bytes, so 8160 and 8161 test the point where it must be emptied.
    for (int32_t n : {0, 1, 31, 32, 33, 64, 255 * 32, 255 * 32 + 1, 9000, 69000}) {
      int32_t plain = 0, first = -1;
      for (int32_t i = 0; i < n; i++)
        if (data[size_t(from + i)] == 13) {
          plain++;
          if (first < 0) first = i;
        }
      ASSERT_EQ(countByte(data.data() + from, n, 13), plain) << from << " " << n;
      ASSERT_EQ(countBytePortable(data.data() + from, size_t(n), 13), plain);
      // The position counts from the start of the searched range, not of the buffer, and is -1
      // when nothing is found, as for length 0.
      ASSERT_EQ(findByte(data.data() + from, n, 13), first);
    }
  }
  // Every byte matches, so with 32 lanes each one would count 3125, far beyond 8 bits.
  std::vector<uint8_t> all(100000, 13);
  // Byte counters must not wrap, in either form.
  EXPECT_EQ(countByteLong(all.data(), all.size(), 13), 100000);
  EXPECT_EQ(countBytePortable(all.data(), all.size(), 13), 100000);
  EXPECT_EQ(findByte(all.data(), 0, 13), -1);
  // A negative length counts as empty.
  EXPECT_EQ(countByte(all.data(), -5, 13), 0);
}

// A valid stored header with some content, for the check cases.
void sampleHeader(uint8_t* raw) {
  // keyA and keyB stay zero here: a header is described by its stored keys, and decoding derives
  // the working ones. Encoding also fills in the sum, which is why an untouched sample passes the
  // check.
  DocumentHeader h{};
  memcpy(h.magic, kDocMagic, 3);
  h.checkValue = 0x12345678;
  h.keyModifier = 0xCAFEBABE;
  h.storedKeyA = 0x3C;
  h.storedKeyB = 0xA1;
  h.flags = DOC_PRINT | DOC_EXIT_NOTE;
  h.textColors = 0x1F;
  h.barColors = 0x30;
  h.totalLines = 4242;
  h.indexSize = 54 * 3;
  h.languageSize = 1226;
  strcpy(h.title, "The title");
  strcpy(h.exitNote, "Goodbye");
  encodeDocumentHeader(&h, raw);
}

TEST(DocumentHeader, RoundTripsEveryField) {
  uint8_t raw[kDocHeaderSize];
  sampleHeader(raw);
  DocumentHeader d;
  ASSERT_EQ(decodeDocumentHeader(raw, &d), 0);
  EXPECT_EQ(d.checkValue, 0x12345678u);
  EXPECT_EQ(d.keyModifier, 0xCAFEBABEu);
  EXPECT_EQ(d.storedKeyA, 0x3C);
  EXPECT_EQ(d.storedKeyB, 0xA1);
  // Each working key is the stored one XORed with a low byte: keyA with that of checkValue, 0x3C ^
  // 0x78 = 0x44, and keyB with that of keyModifier, 0xA1 ^ 0xBE = 0x1F.
  EXPECT_EQ(d.keyA, 0x3C ^ 0x78);
  EXPECT_EQ(d.keyB, 0xA1 ^ 0xBE);
  EXPECT_EQ(d.flags, DOC_PRINT | DOC_EXIT_NOTE);
  EXPECT_EQ(d.textColors, 0x1F);
  EXPECT_EQ(d.barColors, 0x30);
  EXPECT_EQ(d.totalLines, 4242);
  EXPECT_EQ(d.indexSize, 162);
  EXPECT_EQ(d.languageSize, 1226);
  EXPECT_STREQ(d.title, "The title");
  EXPECT_STREQ(d.exitNote, "Goodbye");
  // Stored scrambled: the plain text does not appear in the header bytes.
  EXPECT_EQ(memmem(raw, sizeof raw, "The title", 9), nullptr);
}

// Each section starts where the one before it ends. Without a font the index shares the font's
// offset, 2358; with DOC_FONT the 4096 bytes push the index to 6454 and the text to 6616.
TEST(DocumentLayout, SectionsFollowOneAnother) {
  DocumentHeader h{};
  h.languageSize = 1226;
  h.indexSize = 54 * 3;
  DocumentLayout l = documentLayout(&h, 1000);
  EXPECT_EQ(l.header, 1000);
  EXPECT_EQ(l.language, 1000 + 132);
  EXPECT_EQ(l.font, 1000 + 132 + 1226);
  EXPECT_EQ(l.fontSize, 0);
  EXPECT_EQ(l.index, 1000 + 132 + 1226);
  EXPECT_EQ(l.text, 1000 + 132 + 1226 + 162);
  EXPECT_EQ(l.textStart, 1000 + 132 + 1226 + 162);
  h.flags = DOC_FONT;
  l = documentLayout(&h, 1000);
  EXPECT_EQ(l.fontSize, 4096);
  EXPECT_EQ(l.index, 1000 + 132 + 1226 + 4096);
  EXPECT_EQ(l.textStart, 1000 + 132 + 1226 + 4096 + 162);
}

// The sections' offsets are exact; textStart wraps in 32 bits as the viewer's does.
TEST(DocumentLayout, OnlyTextStartWraps) {
  DocumentHeader h{};
  h.languageSize = INT32_MAX;
  h.indexSize = -54;
  DocumentLayout l = documentLayout(&h, 0x10000000u);
  // The ll suffix makes the expected sum 64-bit; in 32 bits it would overflow.
  EXPECT_EQ(l.font, 0x10000000ll + 132 + INT32_MAX);
  EXPECT_EQ(l.text, 0x10000000ll + 132 + INT32_MAX - 54);
  // Added as unsigned, where wrapping is defined. The exact offset 2415919181 becomes -1879048115.
  EXPECT_EQ(l.textStart, int32_t(uint32_t(0x10000000u + 132u + uint32_t(INT32_MAX) - 54u)));
  EXPECT_LT(l.textStart, 0);
  h.languageSize = INT32_MIN;
  l = documentLayout(&h, 1000);
  EXPECT_LT(l.font, 0) << "a section before the file start stays negative";
}

TEST(DocumentHeader, SumFollowsItsFormula) {
  uint8_t raw[kDocHeaderSize];
  sampleHeader(raw);
  // The sum is taken over the bytes as stored, scrambled text included, so it can be checked
  // before anything is decoded. It starts at byte 7, leaving out the magic and itself. The mix of
  // XOR and addition follows a fixed order and cannot be regrouped; the 100 text bytes are then
  // simply added.
  uint32_t s = readLe32(raw + 7) ^ (readLe32(raw + 11) + raw[15]) ^ raw[16] ^ uint32_t(raw[17] + raw[18]) ^
               (raw[19] + readLe32(raw + 20)) ^ readLe32(raw + 24) ^ readLe32(raw + 28);
  for (int i = 32; i < 132; i++) s += raw[i];
  EXPECT_EQ(readLe32(raw + 3), s);
}

// A wrong sum gives 1 and wins over a wrong magic, which gives -1 only when the sum is right.
// Swapped title bytes pass because addition ignores order. An all-zero header has the matching sum
// 0 and fails on its magic alone.
TEST(DocumentHeader, CheckResults) {
  struct Case {
    const char* name;
    void (*damage)(uint8_t*);
    int expected;
  } cases[] = {
      {"intact", [](uint8_t*) {}, 0},
      {"wrong magic, sum right", [](uint8_t* r) { r[2] = 0xA8; }, -1},
      {"sum wrong", [](uint8_t* r) { r[3] ^= 1; }, 1},
      {"both wrong", [](uint8_t* r) { r[0] = 'X', r[5] ^= 0x40; }, 1},
      {"title byte changed", [](uint8_t* r) { r[40]++; }, 1},
      {"exit note byte changed", [](uint8_t* r) { r[131] -= 3; }, 1},
      {"flags changed", [](uint8_t* r) { r[17] ^= 0x10; }, 1},
      {"totalLines changed", [](uint8_t* r) { r[23] ^= 0x01; }, 1},
      {"two title bytes swapped", [](uint8_t* r) { std::swap(r[33], r[34]); }, 0},
      {"all zero", [](uint8_t* r) { memset(r, 0, 132); }, -1},
  };
  for (auto& c : cases) {
    uint8_t raw[kDocHeaderSize];
    sampleHeader(raw);
    c.damage(raw);
    DocumentHeader d;
    EXPECT_EQ(decodeDocumentHeader(raw, &d), c.expected) << c.name;
  }
}

TEST(DocumentHeader, FlagsAreStoredScrambled) {
  DocumentHeader h{};
  memcpy(h.magic, kDocMagic, 3);
  h.checkValue = 0x000000F0;
  h.storedKeyA = 0x0F;  // keyA' = 0xFF
  h.keyModifier = 0x11;
  h.storedKeyB = 0x22;  // keyB' = 0x33
  h.flags = DOC_NOTICE;
  uint8_t raw[kDocHeaderSize];
  encodeDocumentHeader(&h, raw);
  // The flags are shifted by the XOR of the two working keys, not of the stored ones: 0xFF ^ 0x33
  // = 0xCC. The addition wraps at 8 bits, hence the cast.
  EXPECT_EQ(raw[17], uint8_t(DOC_NOTICE + (0xFF ^ 0x33)));
  DocumentHeader d;
  decodeDocumentHeader(raw, &d);
  EXPECT_EQ(d.flags, DOC_NOTICE);
}

TEST(DocumentHeader, FullLengthTitleStaysTerminated) {
  DocumentHeader h{};
  memcpy(h.magic, kDocMagic, 3);
  // The 100 text bytes of a stored header are filled by two strings of 50, which leaves no room
  // for terminators.
  memset(h.title, 'T', 50);
  memset(h.exitNote, 'E', 50);
  uint8_t raw[kDocHeaderSize];
  encodeDocumentHeader(&h, raw);
  // Left uninitialised, so the terminators found below must come from the decoder.
  DocumentHeader d;
  ASSERT_EQ(decodeDocumentHeader(raw, &d), 0);
  EXPECT_EQ(strlen(d.title), 50u);
  EXPECT_EQ(strlen(d.exitNote), 50u);
}

TEST(PasswordDigest, DependsOnEveryTypedCharacterAndTheStoredKeys) {
  // The arrays are longer than the words and zero-filled by their initialisers; the digest works
  // on 50 bytes, so the ones after the word count as well.
  char a[51] = "secret", b[51] = "secres", c[51] = "";
  int32_t da = documentPasswordDigest(a, 0x12, 0x34);
  EXPECT_NE(da, documentPasswordDigest(b, 0x12, 0x34));
  EXPECT_NE(da, documentPasswordDigest(a, 0x13, 0x34));
  // Repeating the first call also shows that digesting leaves the caller's password text as it
  // was.
  EXPECT_EQ(da, documentPasswordDigest(a, 0x12, 0x34));
  // The empty password scrambles the 50 zero bytes: with keys 0 the stream is
  // value 0xFF, increment 0, so every byte is 0xFF and each accumulator gets
  // passes * (bytes landing on it) * 0xFF.
  int32_t empty = documentPasswordDigest(c, 0, 0);
  uint8_t acc[4] = {};
  // The accumulator index runs on across passes. As 50 is not a multiple of 4, each pass begins
  // two accumulators further on than the one before.
  for (int i = 0; i < 50 * kPasswordDigestPasses; i++) acc[i % 4] = uint8_t(acc[i % 4] + 0xFF);
  // Accumulators count as signed bytes: 0xFF in the lowest adds -1, not 255, and so borrows from
  // the higher ones. Unsigned arithmetic keeps the wrap defined.
  int32_t expected = int32_t(uint32_t(int8_t(acc[0])) + uint32_t(int8_t(acc[1])) * 256u +
                             uint32_t(int8_t(acc[2])) * 65536u + uint32_t(int8_t(acc[3])) * 16777216u);
  EXPECT_EQ(empty, expected);
}

TEST(LanguageLayout, EntriesLieBackToBack) {
  // The first entry starts after the block's six leading bytes. Adding each size must give the
  // next offset and, after the last entry, the place of the sum; a changed size therefore moves
  // all entries behind it.
  int offset = 6;
  for (int i = 0; i < kLanguageEntries; i++) {
    EXPECT_EQ(kLanguageLayout[i].blockOffset, offset) << kLanguageLayout[i].name;
    offset += kLanguageLayout[i].size;
  }
  EXPECT_EQ(offset, kLanguageSumOffset);
  EXPECT_STREQ(kLanguageLayout[22].name, "keyHelp1");
  EXPECT_STREQ(kLanguageLayout[43].name, "keyHelp22");
  // Only addresses inside the table are compared, so its contents need no initialising.
  LanguageTable t;
  EXPECT_EQ(languageSlot(&t, 0), t.escLabel);
  EXPECT_EQ(languageSlot(&t, 18), t.startNotice);
  EXPECT_EQ(languageSlot(&t, 21), t.helpFooter);
  // The 22 help lines share one array: keyHelp1 is entry 22 and keyHelp22 entry 43, so line k is
  // entry 21 + k. A name beyond the last gives -1.
  EXPECT_EQ(languageSlot(&t, 22), t.keyHelp[0]);
  EXPECT_EQ(languageSlot(&t, 43), t.keyHelp[21]);
  EXPECT_EQ(languageEntryIndex("printReadyMessage"), 11);
  EXPECT_EQ(languageEntryIndex("keyHelp23"), -1);
}

void sampleLanguage(uint8_t* block) {
  LanguageTable t{};
  // Every entry is filled to its full size with a letter of its own, so text decoded from a
  // neighbour's place shows up. The zeroed table supplies the ends.
  for (int i = 0; i < kLanguageEntries; i++) memset(languageSlot(&t, i), 'a' + i % 26, size_t(kLanguageLayout[i].size));
  strcpy(t.escLabel, "Quit");
  encodeLanguageBlock(&t, block);
}

TEST(LanguageBlock, RoundTripsEveryEntryAtFullLength) {
  uint8_t block[kLanguageBlockSize];
  sampleLanguage(block);
  ASSERT_EQ(checkLanguageBlock(block), 0);
  LanguageTable t;
  decodeLanguageEntries(block, &t);
  EXPECT_STREQ(t.escLabel, "Quit");
  EXPECT_EQ(std::string(t.startNotice), std::string(65, 'a' + 18));
  // Entry 43 carries letter 43 % 26 = 17, an 'r', over all 23 places.
  EXPECT_EQ(std::string(t.keyHelp[21]), std::string(23, 'a' + 43 % 26));
}

// The sum only adds, so +1 and -1 in different bytes cancel and the block still passes. A changed
// tag byte is an error of its own.
TEST(LanguageBlock, SumCases) {
  struct Case {
    const char* name;
    void (*change)(uint8_t*);
    int expected;
  } cases[] = {
      {"intact", [](uint8_t*) {}, 0},
      {"one text byte +1", [](uint8_t* b) { b[100]++; }, 1},
      {"+1 and -1", [](uint8_t* b) { b[100]++, b[900]--; }, 0},
      {"tag wrong", [](uint8_t* b) { b[5] = 'H'; }, 1},
      {"sum byte changed", [](uint8_t* b) { b[1223] ^= 4; }, 1},
      // The seventh byte is only compared through the sum.
      {"byte 6 changed, sum fixed",
       [](uint8_t* b) {
         b[6] = uint8_t(b[6] + 9);
         // Stores a fresh sum, so only a direct comparison of byte 6 could still reject the block.
         writeLe32(b + 1222, uint32_t(languageBlockSum(b)));
       },
       0},
  };
  for (auto& c : cases) {
    uint8_t block[kLanguageBlockSize];
    sampleLanguage(block);
    c.change(block);
    EXPECT_EQ(checkLanguageBlock(block), c.expected) << c.name;
  }
  uint8_t ff[kLanguageBlockSize];
  memset(ff, 0xFF, sizeof ff);
  // Bytes are summed as signed: 1222 bytes of 0xFF count -1 each. The four bytes of the sum itself
  // are left out.
  EXPECT_EQ(languageBlockSum(ff), -1222);
}

TEST(IndexAndFont, RoundTrip) {
  uint8_t e[kIndexEntrySize];
  encodeIndexEntry("Chapter one", 12345, e);
  char title[51];
  decodeIndexTitle(e, title);
  EXPECT_STREQ(title, "Chapter one");
  // An entry is 50 title bytes followed by a little-endian 32-bit target. A target of -1 is kept
  // as 0xFFFFFFFF.
  EXPECT_EQ(int32_t(readLe32(e + 50)), 12345);
  encodeIndexEntry(std::string(50, 'x').c_str(), -1, e);
  decodeIndexTitle(e, title);
  // At 50 characters the stored title has no terminator, so the decoder has to add it in the 51st
  // byte.
  EXPECT_EQ(std::string(title), std::string(50, 'x'));
  EXPECT_EQ(readLe32(e + 50), 0xFFFFFFFFu);

  std::vector<uint8_t> font = randomBytes(4096, 9), stored = font;
  encodeFont(stored.data());
  EXPECT_NE(stored, font);
  // One run over all 4096 bytes: byte n carries key start + n * increment.
  EXPECT_EQ(uint8_t(stored[300] - font[300]), uint8_t(kFontStreamStart + 300 * kFontStreamIncrement));
  decodeFont(stored.data());
  EXPECT_EQ(stored, font);
}

}  // namespace
