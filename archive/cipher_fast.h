// The fast data path at a chosen lane width, so that tests and benchmarks reach every
// form on any machine. encryptWords/decryptWords pick the widest the processor runs.
#pragma once
#include "archive/cipher.h"

// 8 lanes needs AVX2; 4 lanes runs everywhere. Any other width is the plain formulas.
bool cipherLanesSupported(int lanes);
void encryptWordsLanes(CipherState* state, uint32_t* words, int count, int lanes);
void decryptWordsLanes(CipherState* state, uint32_t* words, int count, int tailBytes, int lanes);
