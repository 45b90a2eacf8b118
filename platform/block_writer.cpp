/*
 * Passes filled buffers from the caller to a file descriptor through a ring, with running counts
 * taken modulo slots to find each buffer. Between start and finish the caller alternates take and
 * put, while the writer thread writes the oldest queued buffer outside the lock; one condition
 * variable wakes either side. Without a thread, the same calls share a single buffer that put
 * writes before it returns. A failed write leaves its errno in error, which stops further takes
 * and is what finish reports.
 */
#include "platform/block_writer.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Writes n bytes, counting each piece as it lands, so a failure part way through a
// buffer still tells how far the output got. 0, or the errno of the failure.
int writeCounted(BlockWriter* w, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(w->fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return errno;
    // A zero return sets no errno, so one is chosen here; looping again could spin forever on the
    // same bytes.
    if (k == 0) return ENOSPC;
    w->written.fetch_add(k, std::memory_order_release);
    p += k;
    n -= size_t(k);
  }
  return 0;
}

void* writerMain(void* arg) {
  BlockWriter* w = static_cast<BlockWriter*>(arg);
  pthread_mutex_lock(&w->lock);
  for (;;) {
    while (w->completed == w->submitted && !w->finishing) pthread_cond_wait(&w->changed, &w->lock);
    if (w->completed == w->submitted) break;  // finishing, and all written
    assert(w->completed < w->submitted && w->submitted - w->completed <= w->slots && "the ring holds what is queued");
    int slot = int(w->completed % w->slots);
    size_t n = w->fill[slot];
    // The slot stays the writer's while unlocked: completed moves only after the write, so take
    // cannot hand it out again.
    pthread_mutex_unlock(&w->lock);
    int err = writeCounted(w, w->memory + size_t(slot) * w->slotSize, n);
    pthread_mutex_lock(&w->lock);
    if (err != 0) {
      // completed stays behind on failure, so a take waiting on a full ring is woken to see error
      // instead.
      w->error.store(err, std::memory_order_release);
      pthread_cond_broadcast(&w->changed);
      break;
    }
    w->completed++;
    pthread_cond_broadcast(&w->changed);
  }
  pthread_mutex_unlock(&w->lock);
  return nullptr;
}

}  // namespace

bool blockWriterOneThread(void) {
  const char* v = getenv("VRN_ONE_THREAD");
  return v && v[0] && strcmp(v, "0") != 0;
}

void blockWriterStart(BlockWriter* w, int fd, uint8_t* memory, size_t slotSize, int slots) {
  w->fd = fd;
  w->slots = slots < 1 ? 1 : slots > kWriterMaxSlots ? kWriterMaxSlots : slots;
  w->slotSize = slotSize;
  w->memory = memory;
  memset(w->fill, 0, sizeof w->fill);
  w->taken = w->submitted = w->completed = 0;
  w->written.store(0);
  w->error.store(0);
  w->finishing = false;
  w->threaded = false;
  // With one buffer the two sides could only take turns, so no thread or lock is made.
  if (blockWriterOneThread() || w->slots < 2) {
    w->slots = 1;
    return;
  }
  pthread_mutex_init(&w->lock, nullptr);
  pthread_cond_init(&w->changed, nullptr);
#ifdef _WIN32
  // Windows hands console events to a thread of their own; nothing to block here.
  w->threaded = pthread_create(&w->thread, nullptr, writerMain, w) == 0;
#else
  // The thread starts with every signal blocked, so the handlers (the terminal put
  // back, a half file removed) always run on the caller's thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  w->threaded = pthread_create(&w->thread, nullptr, writerMain, w) == 0;
  // A new thread inherits its creator's mask, so the caller's is restored only after the create.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
  if (!w->threaded) {
    pthread_cond_destroy(&w->changed);
    pthread_mutex_destroy(&w->lock);
    w->slots = 1;
  }
}

uint8_t* blockWriterTake(BlockWriter* w) {
  if (w->error.load(std::memory_order_acquire) != 0) return nullptr;
  if (w->threaded) {
    pthread_mutex_lock(&w->lock);
    // With 4 slots, taken 6 and completed 2, all are queued and the caller waits; at completed 3,
    // slot 6 % 4 = 2 is free.
    while (w->taken - w->completed >= w->slots && w->error.load(std::memory_order_relaxed) == 0)
      pthread_cond_wait(&w->changed, &w->lock);
    assert(w->submitted == w->taken && "every buffer taken was put back before the next take");
    pthread_mutex_unlock(&w->lock);
    if (w->error.load(std::memory_order_acquire) != 0) return nullptr;
  }
  int slot = int(w->taken % w->slots);
  w->taken++;
  return w->memory + size_t(slot) * w->slotSize;
}

void blockWriterPut(BlockWriter* w, size_t n) {
  assert(w->taken > 0 && n <= w->slotSize && "a put follows a take and fills at most its buffer");
  int slot = int((w->taken - 1) % w->slots);
  if (n > w->slotSize) n = w->slotSize;
  if (!w->threaded) {
    int err = writeCounted(w, w->memory + size_t(slot) * w->slotSize, n);
    if (err != 0) w->error.store(err);
    return;
  }
  pthread_mutex_lock(&w->lock);
  assert(w->submitted == w->taken - 1 && w->taken - w->completed <= w->slots && "the buffer put is not being written");
  w->fill[slot] = n;
  w->submitted++;
  pthread_cond_broadcast(&w->changed);
  pthread_mutex_unlock(&w->lock);
}

int64_t blockWriterWritten(const BlockWriter* w) { return w->written.load(std::memory_order_acquire); }

int blockWriterFinish(BlockWriter* w) {
  if (w->threaded) {
    pthread_mutex_lock(&w->lock);
    // The writer checks this only with an empty queue, so buffers already put are still written
    // before the join returns.
    w->finishing = true;
    pthread_cond_broadcast(&w->changed);
    pthread_mutex_unlock(&w->lock);
    pthread_join(w->thread, nullptr);
    assert((w->error.load() != 0 || w->completed == w->submitted) && "all that was put is written, or a write failed");
    pthread_cond_destroy(&w->changed);
    pthread_mutex_destroy(&w->lock);
    w->threaded = false;
  }
  int err = w->error.load();
  if (err == 0) return 0;
  // errno is per thread, so the writer's value has to be set again here.
  errno = err;
  return -1;
}
