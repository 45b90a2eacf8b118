// Where the document keys come from: the kernel's generator, or, for reproducible
// builds (SOURCE_DATE_EPOCH set), a stream derived from the epoch and the document's
// own bytes, so that the same inputs give the same file byte for byte.
#include "tools/pkg_keys.h"

#include <errno.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// FNV-1a, 64 bits: a plain, well-known hash; the keys guard nothing, they only have
// to differ between documents and stay the same between builds.
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

void randomBytes(void* p, size_t n) {
  uint8_t* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    ssize_t got = getrandom(b, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Keys are stored in the header and guard nothing; any value works.
      for (size_t i = 0; i < n; i++) b[i] = uint8_t(rand());
      return;
    }
    b += got;
    n -= size_t(got);
  }
}

// SplitMix64: spreads the hash over as many bytes as are drawn.
uint64_t splitMix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int keyDrawBegin(KeyDraw* d) {
  memset(d, 0, sizeof *d);
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (!epoch) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long seconds = strtoull(epoch, &end, 10);
  if (!epoch[0] || epoch[0] == '-' || epoch[0] == '+' || *end || errno == ERANGE) {
    fprintf(stderr, "vrn-pkg: SOURCE_DATE_EPOCH is not a number of seconds: \"%s\"\n", epoch);
    return -1;
  }
  d->derived = true;
  d->hash = kFnvOffset;
  uint8_t le[8];
  for (int i = 0; i < 8; i++) le[i] = uint8_t(seconds >> (8 * i));
  keyDrawMix(d, le, sizeof le);
  return 0;
}

void keyDrawMix(KeyDraw* d, const void* p, size_t n) {
  if (!d->derived) return;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint64_t h = d->hash;
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * kFnvPrime;
  d->hash = h;
}

int keyDrawMixFile(KeyDraw* d, int fd, int64_t length, const char* path) {
  if (!d->derived) return 0;
  std::vector<uint8_t> buf(size_t(1) << 17);
  for (int64_t at = 0; at < length;) {
    size_t want = length - at < int64_t(buf.size()) ? size_t(length - at) : buf.size();
    ssize_t n = pread(fd, buf.data(), want, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fprintf(stderr, "vrn-pkg: %s: read failed: %s\n", path, n < 0 ? strerror(errno) : "file shrank");
      return -1;
    }
    keyDrawMix(d, buf.data(), size_t(n));
    at += n;
  }
  return 0;
}

void keyDrawBytes(KeyDraw* d, void* out, size_t n) {
  if (!d->derived) {
    randomBytes(out, n);
    return;
  }
  uint8_t* b = static_cast<uint8_t*>(out);
  // Drawing goes on from the hash of everything mixed in so far.
  for (size_t i = 0; i < n; i += 8) {
    uint64_t v = splitMix64(&d->hash);
    for (size_t j = 0; j < 8 && i + j < n; j++) b[i + j] = uint8_t(v >> (8 * j));
  }
}
