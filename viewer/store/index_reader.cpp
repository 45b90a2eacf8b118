/*
 * Finds the index records in the viewer's own executable and reads them by number. Each call opens
 * the file, works out the section's place afresh and closes it, so nothing is kept between calls.
 * gDocument's path and decoded header must be filled in first.
 */
#include "viewer/store/index_reader.h"

#include <unistd.h>

#include "format/le.h"
#include "platform/dos_file.h"
#include "viewer/store/doc_reader.h"

namespace {

// Where the section starts and how many records it holds, from the header and the
// file's length.
struct IndexPlace {
  int64_t start;
  int32_t count;
};

IndexPlace locateIndex(int fd) {
  const DocumentHeader& h = gDocument.header;
  IndexPlace p = {0, 0};
  p.start = documentLayout(&h, gDocument.documentOffset).index;
  int64_t length = fd >= 0 ? fileLength(fd) : -1;
  // A failed open has length -1, below any start of 0 or more, so count stays 0 and readRecords
  // refuses every entry.
  if (h.indexSize < kIndexEntrySize || p.start < 0 || length < p.start) return p;
  int64_t held = (length - p.start) / kIndexEntrySize;
  int64_t count = h.indexSize / kIndexEntrySize;
  // With indexSize 120 and 100 bytes held, 2 records shrink to 1.
  p.count = int32_t(count < held ? count : held);
  return p;
}

int32_t readRecords(int fd, const IndexPlace& p, int32_t first, int32_t count, uint8_t* destination) {
  if (first < 0 || first >= p.count || count <= 0) return 0;
  // Compared as a difference because first + count could overflow.
  if (count > p.count - first) count = p.count - first;
  int64_t at = p.start + int64_t(first) * kIndexEntrySize;
  int64_t want = int64_t(count) * kIndexEntrySize;
  if (dosSeek(fd, at, SEEK_SET) != at) return 0;
  long got = dosRead(fd, destination, long(want));
  return got > 0 ? int32_t(got / kIndexEntrySize) : 0;
}

}  // namespace

int32_t indexEntryCount(void) {
  int fd = dosOpenRead(gDocument.path);
  IndexPlace p = locateIndex(fd);
  if (fd >= 0) dosClose(fd);
  return p.count;
}

int32_t readIndexEntries(int32_t first, int32_t count, uint8_t* destination) {
  int fd = dosOpenRead(gDocument.path);
  if (fd < 0) return 0;
  int32_t n = readRecords(fd, locateIndex(fd), first, count, destination);
  dosClose(fd);
  return n;
}

int32_t readIndexTarget(int32_t entry) {
  uint8_t record[kIndexEntrySize];
  if (readIndexEntries(entry, 1, record) != 1) return -1;
  return int32_t(readLe32(record + kIndexOffsetAt));
}
