/*
 * Recomputes the file sum of everything before the last four bytes and compares it with the value
 * stored there, over memory or an open descriptor. The self-check takes the end from its own
 * record and uses the descriptor form.
 */
#include "format/seal.h"

#include <cstdio>
#include <cstring>

#include "format/file_sum.h"
#include "format/le.h"
#include "platform/dos_file.h"
#include "platform/own_program.h"

// Volatile makes each read fetch the values patched into the file, not the zeros written here.
volatile SealRecord gSealRecord = {
    {'V', 'r', 'k', 'S', 'e', 'a', 'l', 'R', 'e', 'c', 'o', 'r', 'd', 0x7F, 0x01, 0x5A}, 0, 0, 0, 0};

bool imageSealed(const uint8_t* image, size_t n, uint64_t end) {
  if (end < 4 || end > n) return false;
  FileSumState sum;
  fileSumInit(&sum);
  fileSumUpdate(&sum, image, size_t(end - 4));
  return uint32_t(sum.sum) == readLe32(image + end - 4);
}

bool fileSealed(int fd, int64_t size, int64_t end) {
  if (end < 4 || end > size) return false;
  uint8_t trailer[4];
  int32_t sum = 0;
  // sumFileHead starts at offset 0 itself, so reading the trailer first does no harm.
  return dosSeek(fd, end - 4, SEEK_SET) == end - 4 && dosRead(fd, trailer, 4) == 4 &&
         sumFileHead(fd, end - 4, &sum) == 0 && uint32_t(sum) == readLe32(trailer);
}

int verifyOwnSeal(void) {
  int fd = openOwnProgram();
  if (fd < 0) return 1;
  int64_t size = fileLength(fd);
  int64_t end = gSealRecord.documentOffset ? int64_t(gSealRecord.documentOffset) : size;
  int result = size >= 0 && fileSealed(fd, size, end) ? 0 : 1;
  dosClose(fd);
  return result;
}
