// The archive cipher: six state words keyed from the password and salt; each
// little-endian data word is added to (or subtracted from) a key word of the state.
#pragma once
#include <cstdint>

// Changing either makes existing archives unreadable.
inline constexpr int kMaxPassword = 60;
// How many times the whole password is added into key words 0..5.
inline constexpr int kKeyPassCounts[6] = {3, 5, 7, 2, 6, 4};

struct CipherState {
  uint32_t s0, s1, s2, s3, s4, s5;
  uint32_t plainSum;
  uint32_t keySum;
};

// password: 1-60 printable characters, zero-terminated.
void deriveKeyWords(const char* password, uint32_t keyWords[6]);
// State word j = key word j + salt; both sums 0.
void initCipher(CipherState* state, const uint32_t keyWords[6], uint32_t salt);
uint32_t keystreamWord(const CipherState* state);
void advanceState(CipherState* state);
// Keeps the n low-order bytes (n 0..3); n >= 4 keeps the word.
uint32_t keepLowBytes(uint32_t word, int n);

// The plain formulas, one word at a time: the reference for the fast path.
void encryptWordsReference(CipherState* state, uint32_t* words, int count);
void decryptWordsReference(CipherState* state, uint32_t* words, int count, int tailBytes);

// Fast path, bit for bit equal to the reference (state and both sums included).
void encryptWords(CipherState* state, uint32_t* words, int count);
void decryptWords(CipherState* state, uint32_t* words, int count, int tailBytes);
