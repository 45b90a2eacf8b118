#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<uint16_t> seen;
  for (int b = 1; b < 256; b++) {
    uint16_t u = kCp437ToUnicode[b];
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b;
    EXPECT_EQ(unicodeToCp437(u), b) << "byte " << b;
  }
}

// The lookup table against a plain search of the glyph table, over all of Unicode.
TEST(Cp437, ReverseLookupMatchesAPlainSearch) {
  for (uint32_t cp = 0; cp < 0x110000; cp++) {
    int expected = -1;
    if (cp >= 0x20 && cp < 0x7F) expected = int(cp);
    else if (cp == 0) expected = 0;
    else
      for (int b = 1; b < 256 && expected < 0; b++)
        if (kCp437ToUnicode[b] == cp) expected = b;
    ASSERT_EQ(unicodeToCp437(cp), expected) << std::hex << cp;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0xFE, "\u25A0"}, {0xC9, "\u2554"}, {0xAE, "\u00AB"}, {0xAF, "\u00BB"},
      {0x01, "\u263A"}, {0x7F, "\u2302"}, {'A', "A"},       {0xB0, "\u2591"},
  };
  for (const Case& c : cases) {
    char out[4];
    int n = cp437ToUtf8(c.byte, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.utf8) << int(c.byte);
  }
  EXPECT_EQ(unicodeToCp437(0x20AC), -1);  // the euro sign has no glyph here
}

TEST(Cp437, Utf8DecoderRejectsMalformedInput) {
  uint32_t cp;
  const uint8_t overlong[] = {0xC0, 0xAF};
  const uint8_t surrogate[] = {0xED, 0xA0, 0x80};
  const uint8_t truncated[] = {0xE2, 0x96};
  const uint8_t good[] = {0xE2, 0x96, 0xA0};
  EXPECT_EQ(decodeUtf8(overlong, 2, &cp), -1);
  EXPECT_EQ(decodeUtf8(surrogate, 3, &cp), -1);
  EXPECT_EQ(decodeUtf8(truncated, 2, &cp), 0);
  EXPECT_EQ(decodeUtf8(good, 3, &cp), 3);
  EXPECT_EQ(cp, 0x25A0u);
}

// File names: what code page 437 lacks, control characters and broken sequences
// become '_'; the way back always gives valid UTF-8; cuts take whole characters.
TEST(Cp437Names, BothWays) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"café.txt", "caf\x82.txt"}, {"日本語.txt", "___.txt"},
      {"a\xE8\xAA.b", "a__.b"},                         // a sequence cut short: each byte
      {"\xFF\xFEx", "__x"},                             // bytes that start nothing
      {"tab\there", "tab_here"},   {"☺.txt", "_.txt"},  // 0x01's glyph is no name character
      {"Σß±", "\xE4\xE1\xF1"},
  };
  for (const Case& c : cases) {
    char out[64];
    nameToCp437(c.utf8, out, sizeof out);
    EXPECT_STREQ(out, c.cp437) << c.utf8;
  }
  char back[64];
  nameToUtf8("CAF\x82\xE4\xFE.TXT", back, sizeof back);
  EXPECT_STREQ(back, "CAFéΣ■.TXT");
  nameToUtf8("\x82\x82", back, 4);  // room for one é and the zero
  EXPECT_STREQ(back, "é");
  nameToCp437("éé", back, 2);
  EXPECT_STREQ(back, "\x82");
}
