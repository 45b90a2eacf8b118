// The fuzzers' document: a block of arbitrary bytes in a memory file, after a prefix
// that stands in for the viewer image, with the viewer's reads pointed at it.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/seal.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"

constexpr uint32_t kFuzzPrefix = 64;  // stands in for the viewer image

// The block written after the prefix into one memory file (made on the first call, with
// this name), the viewer's state cleared and its document there. Returns the file.
inline int loadFuzzDocument(const char* name, const uint8_t* block, size_t blockSize) {
  static int fd = -1;
  if (fd < 0 && (fd = memfd_create(name, 0)) < 0) abort();
  if (ftruncate(fd, 0) != 0) abort();
  static const uint8_t zeros[kFuzzPrefix] = {};
  if (pwrite(fd, zeros, kFuzzPrefix, 0) != ssize_t(kFuzzPrefix)) abort();
  if (blockSize && pwrite(fd, block, blockSize, kFuzzPrefix) != ssize_t(blockSize)) abort();

  memset(&gViewer, 0, sizeof gViewer);
  snprintf(gDocument.path, sizeof gDocument.path, "/proc/self/fd/%d", fd);
  gSealRecord.documentOffset = kFuzzPrefix;
  gDocument.documentOffset = kFuzzPrefix;
  return fd;
}
