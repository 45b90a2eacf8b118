#include "archive/data_pass.h"

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform/block_writer.h"
#include "platform/constants.h"
#include "platform/dos_file.h"
#include "platform/line_console.h"
#include "platform/terminal.h"

// The block is taken as little-endian words where it lies.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kBlockWords = kBlockSize / 4;
// Whole blocks per read and per write, and buffers in the writer's ring: one buffer is
// read and transformed while the writer copies the other out. Large writes matter most
// on a disk's file system, where each call has its own cost (measured by
// bench/compare.sh: 4 blocks 1.26 x cp there, 16 blocks 0.88 x); 1.9 MB in all.
constexpr int kBatchBlocks = 16;
constexpr int kRingSlots = 2;
constexpr size_t kSlotBytes = size_t(kBatchBlocks) * kBlockSize;
// Blocks read but not yet shown in the progress: at most the ring's.
constexpr int kPendingBlocks = kBatchBlocks * kRingSlots;
alignas(64) uint8_t gRing[kRingSlots * kSlotBytes];

struct Pass {
  DataDirection direction;
  CipherState* state;
  int input;
  BlockWriter writer;  // to the output
  int32_t dataLength;
  int32_t fullBlocks;
  int64_t position;  // the input's read position after the last block read
  ProgressSpot* progress;
  int32_t shownBlocks;          // blocks whose progress is out
  int percent[kPendingBlocks];  // figure of block k at k % kPendingBlocks, from its read
  DataPassResult result;
  int readErr;
  int64_t mustRead;  // an end of the input before this many bytes: it changed while read
  int64_t readSoFar;
};

void transform(Pass* p, uint8_t* bytes, int words, int tailBytes) {
  uint32_t* w = reinterpret_cast<uint32_t*>(bytes);
  if (p->direction == DATA_ENCRYPT) encryptWords(p->state, w, words);
  else decryptWords(p->state, w, words, tailBytes);
}

// The progress of every full block that has reached the output, in order.
void showProgress(Pass* p, int64_t bytesWritten) {
  int64_t done = bytesWritten / kBlockSize;
  if (done > p->fullBlocks) done = p->fullBlocks;
  for (; p->shownBlocks < done; p->shownBlocks++) {
    int percent = p->percent[p->shownBlocks % kPendingBlocks];
    // A figure that is shown already is not printed again, on a terminal or elsewhere.
    if (!p->progress || percent == p->progress->shown) continue;
    conGotoXY(p->progress->x, p->progress->y);
    conPrintf("%d %%", percent);
    p->progress->shown = percent;
  }
}

}  // namespace

void showProgressDone(ProgressSpot* spot) {
  if (spot->shown == 100) return;
  conGotoXY(spot->x, spot->y);
  conWrite("100 %");
  spot->shown = 100;
}

int progressPercent(int32_t dataLength, int64_t position) {
  float q = float(double(dataLength) / double(position));
  return int(100.0f / q);
}

namespace {

// The full blocks, kBatchBlocks to a read and a write; a block counts only when whole,
// as when each was read by itself.
void passFullBlocks(Pass* p) {
  for (int32_t b = 0; b < p->fullBlocks && p->result == DATA_PASS_OK;) {
    uint8_t* slot = blockWriterTake(&p->writer);
    showProgress(p, blockWriterWritten(&p->writer));
    if (!slot) break;
    int blocks = p->fullBlocks - b < kBatchBlocks ? int(p->fullBlocks - b) : kBatchBlocks;
    long want = long(blocks) * kBlockSize;
    long got = dosReadSome(p->input, slot, want, &p->readErr);
    p->readSoFar += got;
    int usable = blocks;
    if (p->readErr != 0) {
      usable = int(got / kBlockSize);
      p->result = DATA_PASS_READ_FAILED;
    } else if (got < want && p->readSoFar < p->mustRead) {
      usable = int(got / kBlockSize);
      p->result = DATA_PASS_INPUT_CHANGED;
    } else if (got < want) {
      memset(slot + got, 0, size_t(want - got));
    }
    for (int i = 0; i < usable; i++) {
      assert(b + i - p->shownBlocks < kPendingBlocks && "a block's figure overwrites one not shown yet");
      long part = got - long(i) * kBlockSize;
      p->position += part < 0 ? 0 : part > kBlockSize ? kBlockSize : part;
      p->percent[(b + i) % kPendingBlocks] = progressPercent(p->dataLength, p->position);
      transform(p, slot + size_t(i) * kBlockSize, kBlockWords, 0);
    }
    blockWriterPut(&p->writer, size_t(usable) * kBlockSize);
    b += usable;
  }
}

// The tail after the full blocks: its last word zero-filled before the read, exactly
// tail bytes written.
void passTail(Pass* p, int32_t tail) {
  if (p->result != DATA_PASS_OK || tail <= 0) return;
  uint8_t* slot = blockWriterTake(&p->writer);
  if (!slot) return;
  int words = (tail + 3) / 4;
  memset(slot + size_t(words - 1) * 4, 0, 4);
  long got = dosReadSome(p->input, slot, tail, &p->readErr);
  p->readSoFar += got;
  if (p->readErr != 0) {
    p->result = DATA_PASS_READ_FAILED;
  } else if (got < tail && p->readSoFar < p->mustRead) {
    p->result = DATA_PASS_INPUT_CHANGED;
  } else {
    if (got < tail) memset(slot + got, 0, size_t(tail - got));
    transform(p, slot, words, tail % 4);
    blockWriterPut(&p->writer, size_t(tail));
  }
}

}  // namespace

DataPassResult runDataPass(DataDirection direction, int input, int output, CipherState* state, int32_t dataLength,
                           ProgressSpot* progress, int64_t inputHolds) {
  Pass p;
  p.direction = direction;
  p.state = state;
  p.input = input;
  p.dataLength = dataLength;
  p.fullBlocks = dataLength / kBlockSize;
  int32_t tail = dataLength - p.fullBlocks * kBlockSize;
  p.position = dosSeek(input, 0, SEEK_CUR);
  if (p.position < 0) p.position = 0;
  p.progress = progress;
  p.shownBlocks = 0;
  p.result = DATA_PASS_OK;
  p.readErr = 0;
  p.mustRead = inputHolds > dataLength ? dataLength : inputHolds;
  if (inputHolds < 0) p.mustRead = direction == DATA_ENCRYPT ? dataLength : 0;
  p.readSoFar = 0;

  // Only a figure that changes is printed (at most some hundred), each at once, on a
  // terminal or elsewhere.
  blockWriterStart(&p.writer, output, gRing, kSlotBytes, kRingSlots);
  passFullBlocks(&p);
  passTail(&p, tail);

  // A failed write comes first: the blocks before the failing read were written
  // before it in any case.
  int writeFailed = blockWriterFinish(&p.writer);
  int writeErr = errno;
  showProgress(&p, blockWriterWritten(&p.writer));
  // A whole pass wrote exactly the data area and showed every full block.
  assert(writeFailed != 0 || p.result != DATA_PASS_OK ||
         (blockWriterWritten(&p.writer) == dataLength && p.shownBlocks == p.fullBlocks));
  if (writeFailed != 0) {
    errno = writeErr;
    return DATA_PASS_WRITE_FAILED;
  }
  if (p.result == DATA_PASS_READ_FAILED) errno = p.readErr;
  return p.result;
}
