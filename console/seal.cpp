/*
 * Checks the running program's own file against a checksum held little-endian in the last four
 * bytes of a range that ends at gSealRecord.documentOffset or, when that is 0, at the file's end.
 */
#include "console/seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/file_sum.h"
#include "console/le.h"

volatile SealRecord gSealRecord = {
    {'V', 'r', 'k', 'S', 'e', 'a', 'l', 'R', 'e', 'c', 'o', 'r', 'd', 0x7F, 0x01, 0x5A}, 0, 0, 0, 0};

int ownProgramPath(char* out, size_t cap) {
  if (cap == 0) return -1;
  // readlink adds no terminator, so one byte is kept for it.
  ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n <= 0) return -1;
  out[n] = 0;
  return 0;
}

int verifyOwnSeal(void) {
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st;
  int result = 1;
  if (fstat(fd, &st) == 0) {
    int64_t end = gSealRecord.documentOffset ? int64_t(gSealRecord.documentOffset) : int64_t(st.st_size);
    uint8_t trailer[4];
    int32_t sum = 0;
    // With end at 100 the trailer is bytes 96 to 99.
    if (end >= 4 && end <= st.st_size && pread(fd, trailer, 4, end - 4) == 4 && sumFileHead(fd, end - 4, &sum) == 0 &&
        uint32_t(sum) == readLe32(trailer))
      result = 0;
  }
  close(fd);
  return result;
}
