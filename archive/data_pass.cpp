#include "archive/data_pass.h"

#include <unistd.h>

#include <bit>
#include <cstring>

#include "console/constants.h"
#include "console/dos_file.h"
#include "console/line_console.h"
#include "console/terminal.h"

// The block is taken as little-endian words where it lies.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kBlockWords = kBlockSize / 4;
alignas(64) uint32_t gBlock[kBlockWords];

void transform(DataDirection direction, CipherState* state, int words, int tailBytes) {
  if (direction == DATA_ENCRYPT)
    encryptWords(state, gBlock, words);
  else
    decryptWords(state, gBlock, words, tailBytes);
}

}  // namespace

int progressPercent(int32_t dataLength, int64_t position) {
  float q = float(double(dataLength) / double(position));
  return int(100.0f / q);
}

DataPassResult runDataPass(DataDirection direction, int input, int output, CipherState* state,
                           int32_t dataLength, const ProgressSpot* progress) {
  int32_t fullBlocks = dataLength / kBlockSize;
  int32_t tail = dataLength - fullBlocks * kBlockSize;
  int64_t position = dosSeek(input, 0, SEEK_CUR);
  if (position < 0) position = 0;
  char* bytes = reinterpret_cast<char*>(gBlock);
  // On a terminal an unchanged figure would only redraw the same cells, and a write
  // there costs more than the block's cipher; redirected output gets every update.
  bool skipUnchanged = stdoutIsTty();
  int shown = 0;  // the caller's "0 %"

  for (int32_t b = 0; b < fullBlocks; b++) {
    long got = dosRead(input, bytes, kBlockSize);
    if (got < 0) return DATA_PASS_READ_FAILED;
    if (got < kBlockSize && direction == DATA_ENCRYPT) return DATA_PASS_INPUT_CHANGED;
    if (got < kBlockSize) memset(bytes + got, 0, size_t(kBlockSize - got));
    position += got;
    transform(direction, state, kBlockWords, 0);
    if (dosWrite(output, bytes, kBlockSize) != kBlockSize) return DATA_PASS_WRITE_FAILED;
    if (progress) {
      int percent = progressPercent(dataLength, position);
      if (!skipUnchanged || percent != shown) {
        conGotoXY(progress->x, progress->y);
        conPrintf("%d %%", percent);
        shown = percent;
      }
    }
  }

  if (tail > 0) {
    int words = (tail + 3) / 4;
    gBlock[words - 1] = 0;
    long got = dosRead(input, bytes, tail);
    if (got < 0) return DATA_PASS_READ_FAILED;
    if (got < tail && direction == DATA_ENCRYPT) return DATA_PASS_INPUT_CHANGED;
    if (got < tail) memset(bytes + got, 0, size_t(tail - got));
    transform(direction, state, words, tail % 4);
    if (dosWrite(output, bytes, tail) != tail) return DATA_PASS_WRITE_FAILED;
  }
  return DATA_PASS_OK;
}
