/*
 * Decoding subtracts a running byte key and encoding adds it, modulo 256, so equal starting states
 * undo each other.
 */
#include "viewer/store/document.h"

void streamDecodeReference(AdditiveStream* s, uint8_t* data, size_t n) {
  uint8_t v = s->value;
  for (size_t i = 0; i < n; i++) {
    data[i] = uint8_t(data[i] - v);
    v = uint8_t(v + s->increment);
  }
  // Saved so that the next call continues mid-stream.
  s->value = v;
}

void streamDecode(AdditiveStream* s, uint8_t* data, size_t n) { streamDecodeReference(s, data, n); }

void streamEncode(AdditiveStream* s, uint8_t* data, size_t n) {
  uint8_t v = s->value;
  for (size_t i = 0; i < n; i++) {
    data[i] = uint8_t(data[i] + v);
    v = uint8_t(v + s->increment);
  }
  s->value = v;
}
