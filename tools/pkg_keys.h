// vrn-pkg's document keys.
#pragma once
#include <cstddef>
#include <cstdint>

// The document keys' source: random, or with SOURCE_DATE_EPOCH set derived from the
// epoch and every byte mixed in (keyDrawMix, before the first draw), so that a build
// can be repeated byte for byte. keyDrawBegin: 0, or -1 after a message about a
// malformed SOURCE_DATE_EPOCH. keyDrawMixFile: the first length bytes of fd.
struct KeyDraw {
  bool derived;   // SOURCE_DATE_EPOCH is set
  uint64_t hash;  // of the epoch and the inputs; then the drawing state
};
int keyDrawBegin(KeyDraw* d);
void keyDrawMix(KeyDraw* d, const void* p, size_t n);
int keyDrawMixFile(KeyDraw* d, int fd, int64_t length, const char* path);
void keyDrawBytes(KeyDraw* d, void* out, size_t n);
