// The document offset in a sealed viewer's record, read from the head of its file.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "format/seal.h"

// 0 when the file has no single record.
inline uint32_t sealedOffset(const char* path) {
  // Only the head of the file holds the program image and its record.
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> head(4 << 20);
  f.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(f.gcount()));
  int64_t at = findSealRecord(head.data(), head.size());
  if (at < 0) return 0;
  uint32_t v;
  memcpy(&v, head.data() + at + offsetof(SealRecord, documentOffset), 4);
  return v;
}
