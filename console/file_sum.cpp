#include "console/file_sum.h"

#include <unistd.h>

#include <cerrno>

#include "console/constants.h"

void fileSumInit(FileSumState* s) {
  s->sum = 0;
  s->p = kSumSeedP;
  s->q = kSumSeedQ;
  s->r = kSumSeedR;
}

void fileSumUpdateReference(FileSumState* s, const uint8_t* data, size_t n) {
  uint8_t p = s->p, q = s->q, r = s->r;
  int32_t sum = s->sum;
  for (size_t i = 0; i < n; i++) {
    uint8_t m = uint8_t(p & ~q);
    // The sign comes from b, not from b ^ m: the mask may have bit 7 set.
    int32_t t = (data[i] < 128) ? int32_t(uint8_t(data[i] ^ m)) : int32_t(uint8_t(data[i] ^ m)) - 256;
    sum = int32_t(uint32_t(sum) + uint32_t(t));
    p = uint8_t(p + r);
    q = uint8_t(q + r);
    r = uint8_t(p + q + r);
  }
  s->sum = sum;
  s->p = p;
  s->q = q;
  s->r = r;
}

void fileSumUpdate(FileSumState* s, const uint8_t* data, size_t n) { fileSumUpdateReference(s, data, n); }

int sumFileHead(int fd, int64_t n, int32_t* result) {
  static uint8_t block[kBlockSize];
  FileSumState st;
  fileSumInit(&st);
  if (lseek(fd, 0, SEEK_SET) < 0) return -1;
  while (n > 0) {
    size_t want = n > kBlockSize ? size_t(kBlockSize) : size_t(n);
    ssize_t got = read(fd, block, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    fileSumUpdate(&st, block, size_t(got));
    n -= got;
  }
  *result = st.sum;
  return 0;
}
