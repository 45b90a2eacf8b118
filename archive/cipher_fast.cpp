// Fast data path of the cipher. Until the vectorised form lands it is the reference.
#include "archive/cipher.h"

void encryptWords(CipherState* st, uint32_t* words, int count) { encryptWordsReference(st, words, count); }
void decryptWords(CipherState* st, uint32_t* words, int count, int tailBytes) {
  decryptWordsReference(st, words, count, tailBytes);
}
