// The whole video memory as bytes, to compare two screens cell for cell.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/screen.h"

inline std::vector<uint8_t> screenBytes(void) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(screenMemory());
  return std::vector<uint8_t>(p, p + sizeof(ScreenCell) * kScreenCols * kScreenMaxRows);
}
