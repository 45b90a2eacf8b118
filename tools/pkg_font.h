// vrn-pkg's document font.
#pragma once
#include <cstdint>

// A 256-glyph 8x16 font: PSF1, PSF2 or 4096 raw bytes. 0 or -1 after a message.
int loadFontFile(const char* path, uint8_t* font4096);
