// Reading a document block of arbitrary bytes: header, language block, index and
// positioned reads stay inside their buffers whatever the header's numbers say.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/byte_scan.h"
#include "format/le.h"
#include "format/seal.h"
#include "fuzz/fuzz_document.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/wrap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 picks the screen rows (anything, also nonsense); the rest is the block.
  int16_t rows = size > 0 ? int16_t(int8_t(data[0])) : 25;
  const uint8_t* block = size > 0 ? data + 1 : data;
  size_t blockSize = size > 0 ? size - 1 : 0;
  int fd = loadFuzzDocument("store_fuzz", block, blockSize);

  readDocumentHeader();
  // The loader's verdict and the decoding of whatever the block holds.
  if (blockSize >= size_t(kDocHeaderSize)) {
    uint8_t lang[kLanguageBlockSize] = {};
    size_t have = blockSize - kDocHeaderSize < sizeof lang ? blockSize - kDocHeaderSize : sizeof lang;
    memcpy(lang, block + kDocHeaderSize, have);
    loadLanguageData();
    decodeLanguageEntries(lang, &gLanguage);
  }
  locateText();
  takeDocumentHeader();
  gViewer.screenRows = rows;
  fillFirstWindow();

  // The index records, at most a few thousand, wherever indexSize and the flags put them.
  int64_t indexAt = documentLayout(&gDocument.header, kFuzzPrefix).index;
  int32_t entries = gDocument.header.indexSize / kIndexEntrySize;
  for (int32_t i = 0; i < entries && i < 2000; i++) {
    uint8_t e[kIndexEntrySize] = {};
    int64_t at = indexAt + int64_t(i) * kIndexEntrySize;
    if (at < 0 || pread(fd, e, sizeof e, at) <= 0) break;
    decodeIndexTitle(e, gScratch.indexTitle);
    int32_t target = int32_t(readLe32(e + kIndexOffsetAt));
    int32_t top = target == -1 ? gViewer.textStart : int32_t(uint32_t(gViewer.textStart) + uint32_t(target));
    memset(gViewer.pageWindow, 0, 4000);
    readTextAt(top, 4000, gViewer.pageWindow);
    if (gViewer.pageWindow[4000] != 0) abort();
  }

  // The reads the movements make around the measured positions.
  const int32_t tops[] = {gViewer.textStart, add32(gViewer.lastPageBreak, 2), gViewer.secondLineOffset,
                          add32(gViewer.textStart, gViewer.textLength)};
  for (int32_t top : tops) {
    readTextAt(top, 4000, gViewer.pageWindow);
    readTextAt(add32(top, -4003), 4000, gViewer.pageWindow);
    readTextAt(add32(top, -277), 274, gScratch.lineBytes);
    countByte(gViewer.pageWindow, 4000, 13);
    findByte(gScratch.lineBytes, 274, 13);
  }
  TextReader r;
  if (textReaderOpen(&r, gViewer.textStart) == 0) {
    int32_t n;
    while ((n = textReaderRead(&r, gScratch.scanBuffer, 4000)) > 0) countByte(gScratch.scanBuffer, n, 13);
    textReaderClose(&r);
  }
  if (gViewer.pageWindow[documentGeometry().window] != 0 || gScratch.lineBytes[kLineLimitMax] != 0) abort();
  return 0;
}
