/*
 * Sounds a tone and swaps the font on a Linux console through ioctls. The first load saves the
 * active font and, where it can, its Unicode map; suspend puts them back but keeps our glyphs for
 * a reload, while restore also forgets them. All of this works on the one static gFont, so no
 * memory is allocated and signal handlers can use it.
 */
#include "platform/linux/vt_services.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal.h"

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
FontState gFont;

void clearMap(int fd) {
  unimapinit init;
  memset(&init, 0, sizeof init);
  ioctl(fd, PIO_UNIMAPCLR, &init);
}

// Clears the old entries first, so that none of them still points into the previous font. The
// count must fit the 16-bit entry_ct.
int setMap(int fd, unipair* entries, int count) {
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
  op.data = gFont.ours;
  if (ioctl(fd, KDFONTOP, &op) != 0) return -1;
  // The text is sent as Unicode, so the console must find each code page 437
  // character at its own place in the new font. Without a saved map to return to the
  // old one is left alone.
  if (gFont.haveSavedMap) setMap(fd, gFont.ourMap, 255);
  return 0;
}

}  // namespace

bool vtIsTextConsole(int fd) {
  int mode = -1;
  if (ioctl(fd, KDGETMODE, &mode) != 0) return false;
  return mode == KD_TEXT;
}

// The lower bound of 20 Hz keeps the divisor within 16 bits: 1193180 / 20 is 59659. For 900 Hz and
// 100 ms the divisor is 1325 (0x52D) and the result 0x64052D.
unsigned long vtToneArgument(int hz, int ms) {
  if (hz < 20) hz = 20;
  if (ms < 0) ms = 0;
  if (ms > 0xFFFF) ms = 0xFFFF;
  return static_cast<unsigned long>(ms) << 16 | (1193180UL / unsigned(hz) & 0xFFFF);
}

void vtBeep(int fd, bool isConsole, int hz, int ms) {
  if (isConsole && ioctl(fd, KDMKTONE, vtToneArgument(hz, ms)) == 0) return;
  writeAll(fd, "\a", 1);
}

void vtExpandGlyphs(const uint8_t* glyphs4096, uint8_t* out8192) {
  memset(out8192, 0, 256 * 32);
  for (int g = 0; g < 256; g++) memcpy(out8192 + g * 32, glyphs4096 + g * 16, 16);
}

int vtLoadFont(int fd, const uint8_t* glyphs4096) {
  if (!vtIsTextConsole(fd)) return -1;
  // Saved on the first load only: a later call would read our own font back as the old one.
  if (!gFont.haveSaved) {
    memset(&gFont.savedOp, 0, sizeof gFont.savedOp);
    gFont.savedOp.op = KD_FONT_OP_GET;
    gFont.savedOp.width = kMaxSavedPitch * 8;
    gFont.savedOp.height = 32;
    gFont.savedOp.charcount = kMaxSavedGlyphs;
    gFont.savedOp.data = gFont.saved;
    // Without the old font in hand ours is not loaded: it could not be taken back.
    if (ioctl(fd, KDFONTOP, &gFont.savedOp) != 0) return -1;
    // The GET has filled in the font's real size, so the same structure, turned into a SET, puts
    // it back.
    gFont.savedOp.op = KD_FONT_OP_SET;
    gFont.haveSaved = true;
    gFont.savedMapDesc.entry_ct = kMaxUnimap;
    gFont.savedMapDesc.entries = gFont.savedMap;
    gFont.haveSavedMap = ioctl(fd, GIO_UNIMAP, &gFont.savedMapDesc) == 0;
  }
  vtExpandGlyphs(glyphs4096, gFont.ours);
  // Glyph 0 gets no mapping, so entries shift down by one: glyph 65 sits in entry 64, and 255
  // entries are in use.
  for (int i = 1; i < 256; i++) {
    gFont.ourMap[i - 1].unicode = kCp437ToUnicode[i];
    gFont.ourMap[i - 1].fontpos = uint16_t(i);
  }
  gFont.haveOurs = true;
  if (setOurs(fd) != 0) return -1;
  gFont.loaded = true;
  return 0;
}

void vtSuspendFont(int fd) {
  if (!gFont.loaded || !gFont.haveSaved) return;
  // With loaded cleared, a repeated call stops at the check above, and vtReloadFont may load
  // again.
  gFont.loaded = false;
  ioctl(fd, KDFONTOP, &gFont.savedOp);
  if (gFont.haveSavedMap) setMap(fd, gFont.savedMap, gFont.savedMapDesc.entry_ct);
}

void vtRestoreFont(int fd) {
  vtSuspendFont(fd);
  // From here vtReloadFont does nothing until the next vtLoadFont.
  gFont.haveOurs = false;
}

void vtReloadFont(int fd) {
  if (gFont.loaded || !gFont.haveOurs || !gFont.haveSaved) return;
  if (setOurs(fd) == 0) gFont.loaded = true;
}

bool vtFontLoaded(void) { return gFont.loaded; }
