/*
 * Turns a password and salt into a stepping state whose key words are added to the data and
 * subtracted again. Both directions sum the plain words and step the state alike, so a matching
 * pair of runs ends with equal sums.
 */
#include "archive/cipher.h"

#include <cstring>

#include "format/le.h"

void deriveKeyWords(const char* password, uint32_t keyWords[6]) {
  size_t len = strnlen(password, kMaxPassword);
  uint8_t first[4] = {0, 0, 0, 0};
  memcpy(first, password, len < 4 ? len : 4);
  for (int j = 0; j < 6; j++) {
    uint8_t a[4];
    memcpy(a, first, 4);
    int d = 0;
    for (int pass = 0; pass < kKeyPassCounts[j]; pass++) {
      // d carries on between passes. For "ab" and two passes, bytes 61 62 00 00 become C2 C4 61
      // 62, read as 0x6261C4C2.
      for (size_t i = 0; i < len; i++) {
        a[d] = uint8_t(a[d] + uint8_t(password[i]));
        d = (d + 1) & 3;
      }
    }
    keyWords[j] = readLe32(a);
    explicit_bzero(a, sizeof a);
  }
  explicit_bzero(first, sizeof first);
}

void initCipher(CipherState* st, const uint32_t keyWords[6], uint32_t salt) {
  st->s0 = keyWords[0] + salt;
  st->s1 = keyWords[1] + salt;
  st->s2 = keyWords[2] + salt;
  st->s3 = keyWords[3] + salt;
  st->s4 = keyWords[4] + salt;
  st->s5 = keyWords[5] + salt;
  st->plainSum = 0;
  st->keySum = 0;
}

uint32_t keystreamWord(const CipherState* st) {
  return (((st->s2 ^ st->s3 ^ ((st->s3 ^ st->s4) & st->s1))) & ~st->s4) ^ st->s1 ^ st->s2;
}

void advanceState(CipherState* st) {
  // s1..s4 and s0 need the old s5 and the new s1..s4 respectively; keySum takes only the new
  // state.
  uint32_t s5 = st->s5;
  st->s4 += s5;
  st->s3 += s5;
  st->s2 += s5;
  st->s1 += s5;
  st->s5 += st->s0;
  st->s0 += st->s4 + st->s3 + st->s2 + st->s1;
  st->keySum += st->s0 + st->s1 + st->s2 + st->s3 + st->s4 + st->s5;
}

uint32_t keepLowBytes(uint32_t word, int n) {
  if (n >= 4) return word;
  if (n <= 0) return 0;
  return word & ((uint32_t(1) << (8 * n)) - 1);
}

void encryptWordsReference(CipherState* st, uint32_t* words, int count) {
  for (int i = 0; i < count; i++) {
    st->plainSum += words[i];
    words[i] += keystreamWord(st);
    advanceState(st);
  }
}

void decryptWordsReference(CipherState* st, uint32_t* words, int count, int tailBytes) {
  for (int i = 0; i < count; i++) {
    uint32_t p = words[i] - keystreamWord(st);
    // Masking drops the meaningless upper bytes of a partial word before they reach plainSum.
    if (i == count - 1 && tailBytes != 0) p = keepLowBytes(p, tailBytes);
    words[i] = p;
    st->plainSum += p;
    advanceState(st);
  }
}
