// Document fonts: 256 glyphs of 8 x 16 pixels, one byte per pixel row, top row first.
#include "tools/pkg_font.h"

#include <cstdio>
#include <cstring>

#include "format/doc_format.h"
#include "format/le.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

// The caller provides kFontSize bytes in font; they are written only once all checks have passed,
// so a failed load leaves them as they were.
int loadFontFile(const char* path, uint8_t* font) {
  std::vector<uint8_t> data;
  if (readWholeFile(path, &data) != 0) return -1;
  const uint8_t* d = data.data();
  size_t n = data.size();
  // No 256-glyph PSF file is 4096 bytes long, so that size is raw whatever it starts with.
  if (n == size_t(kFontSize)) {
    memcpy(font, d, kFontSize);
    return 0;
  }
  if (n >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    uint8_t mode = d[2], height = d[3];
    // Bit 0 of the mode byte marks a 512-glyph font.
    if (mode & 0x01) {
      pkgError("%s: PSF1 font of 512 glyphs; a document font has 256", path);
      return -1;
    }
    if (height != 16) {
      pkgError("%s: PSF1 font with glyphs %d pixels high; a document font needs 16", path, height);
      return -1;
    }
    // The glyphs follow a 4-byte header, so at least 4 + 4096 = 4100 bytes are needed; anything
    // after them is ignored.
    if (n < 4 + size_t(kFontSize)) {
      pkgError("%s: PSF1 font is cut short", path);
      return -1;
    }
    memcpy(font, d + 4, kFontSize);
    return 0;
  }
  // The 32 bytes cover every field read below, the last being width at offset 28.
  if (n >= 32 && readLe32(d) == 0x864AB572u) {  // PSF2
    uint32_t headerSize = readLe32(d + 8), count = readLe32(d + 16), charSize = readLe32(d + 20);
    uint32_t height = readLe32(d + 24), width = readLe32(d + 28);
    if (width != 8 || height != 16 || charSize != 16) {
      pkgError("%s: PSF2 font of %ux%u pixels; a document font needs 8x16", path, unsigned(width), unsigned(height));
      return -1;
    }
    if (count != 256) {
      pkgError("%s: PSF2 font of %u glyphs; a document font has 256", path, unsigned(count));
      return -1;
    }
    // headerSize is compared with n before the subtraction, which is unsigned and would wrap. With
    // n = 4128 and a header of 32, exactly 4096 bytes remain and the font passes.
    if (headerSize < 32 || headerSize > n || n - headerSize < size_t(kFontSize)) {
      pkgError("%s: PSF2 font is cut short", path);
      return -1;
    }
    memcpy(font, d + headerSize, kFontSize);
    return 0;
  }
  pkgError("%s: not a font: expected PSF1, PSF2 or 4096 raw bytes (256 glyphs of 8x16)", path);
  return -1;
}
