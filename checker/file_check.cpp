#include "checker/file_check.h"

#include <cstdio>
#include <cstring>

#include "format/file_sum.h"
#include "format/le.h"
#include "platform/dos_file.h"

namespace {

constexpr int kReadBlock = 60000;

// Opens like dosOpenRead, but only a regular file counts: a FIFO or a device under a
// package file's name must not hang the checker or feed it without end.
int openPackageFile(const char* path) {
  int fd = dosOpenRead(path);
  if (fd < 0) return -1;
  if (dosIsRegularFile(fd) != 1) {
    dosClose(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int32_t computeFileSum(CheckerState* st, const char* path) {
  int fd = openPackageFile(path);
  if (fd < 0) return 0;
  int64_t n = fileLength(fd);
  bool own = strcmp(path, st->ownPath) == 0;
  if (own) {
    st->storedSum = 0;
    n -= 4;
  }
  if (n < 0) n = 0;  // shorter than its own trailer: nothing to sum
  FileSumState sum;
  fileSumInit(&sum);
  dosSeek(fd, 0, SEEK_SET);
  // The generator runs on across blocks, so the division into blocks does not matter.
  int64_t left = n;
  while (left > 0) {
    long want = left > kReadBlock ? kReadBlock : long(left);
    long got = dosRead(fd, st->buffer, want);
    if (got <= 0) break;
    fileSumUpdate(&sum, st->buffer, size_t(got));
    left -= got;
  }
  if (own) {
    uint8_t tail[4] = {0, 0, 0, 0};
    if (dosSeek(fd, n, SEEK_SET) == n) dosRead(fd, tail, 4);
    st->storedSum = int32_t(readLe32(tail));
  }
  dosClose(fd);
  return sum.sum;
}

int buildOwnPath(const char* programPath, char* out, unsigned cap) {
  // The directory is kept as the file system spells it: upper-casing it, harmless on
  // DOS, would name another directory here.
  size_t dirLen = hostFolderLength(programPath);
  if (dirLen + sizeof kOwnFileName > cap) return -1;
  memcpy(out, programPath, dirLen);
  memcpy(out + dirLen, kOwnFileName, sizeof kOwnFileName);
  return 0;
}
