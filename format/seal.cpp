#include "format/seal.h"

#include <cstdio>
#include <cstring>

#include "format/file_sum.h"
#include "format/le.h"
#include "platform/dos_file.h"
#include "platform/own_program.h"

volatile SealRecord gSealRecord = {
    {'V', 'r', 'k', 'S', 'e', 'a', 'l', 'R', 'e', 'c', 'o', 'r', 'd', 0x7F, 0x01, 0x5A}, 0, 0, 0, 0};

int verifyOwnSeal(void) {
  int fd = openOwnProgram();
  if (fd < 0) return 1;
  int result = 1;
  int64_t size = fileLength(fd);
  if (size >= 0) {
    int64_t end = gSealRecord.documentOffset ? int64_t(gSealRecord.documentOffset) : size;
    uint8_t trailer[4];
    int32_t sum = 0;
    if (end >= 4 && end <= size && dosSeek(fd, end - 4, SEEK_SET) == end - 4 && dosRead(fd, trailer, 4) == 4 &&
        sumFileHead(fd, end - 4, &sum) == 0 && uint32_t(sum) == readLe32(trailer))
      result = 0;
  }
  dosClose(fd);
  return result;
}
