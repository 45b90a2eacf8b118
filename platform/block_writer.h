// The writes of one long sequential output, taken off the thread that reads and
// transforms: filled buffers go round a small ring to a writer thread, so the kernel's
// copy into the output runs beside the next read. The writer prints nothing and takes
// no signals; the caller learns of a failed write at its next take or at the end, and
// prints the message itself.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int kWriterMaxSlots = 8;

struct BlockWriter {
  int fd;
  bool threaded;                 // false: each put is written at once, in the caller's thread
  int slots;                     // buffers in the ring
  size_t slotSize;               // bytes each buffer holds
  uint8_t* memory;               // slots * slotSize bytes, the caller's
  size_t fill[kWriterMaxSlots];  // bytes handed over in each buffer
  int64_t taken;                 // buffers handed to the caller so far (caller's thread only)
  int64_t submitted;             // buffers handed over for writing (under lock)
  int64_t completed;             // buffers written out (under lock)
  std::atomic<int64_t> written;  // bytes written so far, partial writes included
  std::atomic<int> error;        // errno of the failed write; 0 while all went well
  bool finishing;                // no more buffers come (under lock)
  pthread_t thread;
  pthread_mutex_t lock;
  pthread_cond_t changed;  // a buffer was handed over or written, or the end came
};

// One thread unless the environment sets VRN_ONE_THREAD to a non-empty value other
// than "0" (to compare the two paths), or the thread cannot be started.
// memory: slots * slotSize bytes that stay valid until blockWriterFinish.
void blockWriterStart(BlockWriter* w, int fd, uint8_t* memory, size_t slotSize, int slots);
// The next free buffer (slotSize bytes), waiting while all are queued; null once a
// write has failed.
uint8_t* blockWriterTake(BlockWriter* w);
// Hands the buffer from the last take over, its first n bytes to be written.
void blockWriterPut(BlockWriter* w, size_t n);
// Bytes written to fd so far.
int64_t blockWriterWritten(const BlockWriter* w);
// Writes what is queued (nothing more after a failure) and ends the thread. 0, or -1
// with errno of the failed write.
int blockWriterFinish(BlockWriter* w);

// Whether VRN_ONE_THREAD asks for the one-thread path.
bool blockWriterOneThread(void);
