/*
 * Puts an 8x16 font on a Linux text console, gives the old one back, and sounds the beeper. The
 * first load saves the console's font and, if it can, its Unicode map in the shared `font`.
 * Suspending puts those back but keeps our glyphs for a reload; restoring also marks them gone, so
 * a reload does nothing until the next load.
 */
#include "console/vt_services.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "console/cp437.h"
#include "console/terminal.h"

namespace {

constexpr int kMaxSavedGlyphs = 512;
constexpr int kMaxSavedPitch = 8;  // bytes per glyph row: fonts up to 64 pixels wide
constexpr int kMaxUnimap = 16384;

struct FontState {
  uint8_t saved[kMaxSavedGlyphs * 32 * kMaxSavedPitch];
  console_font_op savedOp;
  unipair savedMap[kMaxUnimap];
  unimapdesc savedMapDesc;
  bool haveSaved;
  bool haveSavedMap;
  uint8_t ours[256 * 32];
  unipair ourMap[256];
  bool haveOurs;
  volatile bool loaded;
};
FontState font;

void clearMap(int fd) {
  unimapinit init;
  memset(&init, 0, sizeof init);
  ioctl(fd, PIO_UNIMAPCLR, &init);
}

int setMap(int fd, unipair* entries, int count) {
  // PIO_UNIMAP adds to the map in force, so stale entries must go first.
  clearMap(fd);
  unimapdesc d;
  d.entry_ct = uint16_t(count);
  d.entries = entries;
  return ioctl(fd, PIO_UNIMAP, &d);
}

int setOurs(int fd) {
  console_font_op op;
  memset(&op, 0, sizeof op);
  op.op = KD_FONT_OP_SET;
  op.width = 8;
  op.height = 16;
  op.charcount = 256;
  op.data = font.ours;
  if (ioctl(fd, KDFONTOP, &op) != 0) return -1;
  // The text is sent as Unicode, so the console must find each code page 437
  // character at its own place in the new font. Without a saved map to return to the
  // old one is left alone.
  if (font.haveSavedMap) setMap(fd, font.ourMap, 255);
  return 0;
}

}  // namespace

bool vtIsTextConsole(int fd) {
  int mode = -1;
  if (ioctl(fd, KDGETMODE, &mode) != 0) return false;
  return mode == KD_TEXT;
}

unsigned long vtToneArgument(int hz, int ms) {
  // At 20 Hz the divisor below is 59659; a much lower pitch would overflow its 16 bits, and 0
  // would divide by zero.
  if (hz < 20) hz = 20;
  if (ms < 0) ms = 0;
  if (ms > 0xFFFF) ms = 0xFFFF;
  // Length in the high half, timer divisor in the low: 440 Hz for 100 ms gives 100 << 16 | 2711.
  return static_cast<unsigned long>(ms) << 16 | (1193180UL / unsigned(hz) & 0xFFFF);
}

void vtBeep(int fd, bool isConsole, int hz, int ms) {
  if (isConsole && ioctl(fd, KDMKTONE, vtToneArgument(hz, ms)) == 0) return;
  writeAll(fd, "\a", 1);
}

void vtExpandGlyphs(const uint8_t* glyphs4096, uint8_t* out8192) {
  // The kernel takes 32 bytes per glyph whatever the height, so glyph 1 moves from byte 16 to byte
  // 32 and each glyph's last 16 bytes stay zero.
  memset(out8192, 0, 256 * 32);
  for (int g = 0; g < 256; g++) memcpy(out8192 + g * 32, glyphs4096 + g * 16, 16);
}

int vtLoadFont(int fd, const uint8_t* glyphs4096) {
  if (!vtIsTextConsole(fd)) return -1;
  if (!font.haveSaved) {
    memset(&font.savedOp, 0, sizeof font.savedOp);
    font.savedOp.op = KD_FONT_OP_GET;
    font.savedOp.width = kMaxSavedPitch * 8;
    font.savedOp.height = 32;
    font.savedOp.charcount = kMaxSavedGlyphs;
    font.savedOp.data = font.saved;
    // Without the old font in hand ours is not loaded: it could not be taken back.
    if (ioctl(fd, KDFONTOP, &font.savedOp) != 0) return -1;
    // The get has filled in the old font's real size, so the same record serves as the set that
    // puts it back.
    font.savedOp.op = KD_FONT_OP_SET;
    font.haveSaved = true;
    font.savedMapDesc.entry_ct = kMaxUnimap;
    font.savedMapDesc.entries = font.savedMap;
    font.haveSavedMap = ioctl(fd, GIO_UNIMAP, &font.savedMapDesc) == 0;
  }
  vtExpandGlyphs(glyphs4096, font.ours);
  for (int i = 1; i < 256; i++) {
    font.ourMap[i - 1].unicode = kCp437ToUnicode[i];
    font.ourMap[i - 1].fontpos = uint16_t(i);
  }
  font.haveOurs = true;
  if (setOurs(fd) != 0) return -1;
  font.loaded = true;
  return 0;
}

void vtSuspendFont(int fd) {
  if (!font.loaded || !font.haveSaved) return;
  // Cleared before the ioctls, so a signal handler's call that interrupts this one returns at
  // once.
  font.loaded = false;
  ioctl(fd, KDFONTOP, &font.savedOp);
  if (font.haveSavedMap) setMap(fd, font.savedMap, font.savedMapDesc.entry_ct);
}

void vtRestoreFont(int fd) {
  vtSuspendFont(fd);
  font.haveOurs = false;
}

void vtReloadFont(int fd) {
  if (font.loaded || !font.haveOurs || !font.haveSaved) return;
  if (setOurs(fd) == 0) font.loaded = true;
}

bool vtFontLoaded(void) { return font.loaded; }
