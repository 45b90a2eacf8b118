/*
 * Checks the console services on a pseudo-terminal, which is a terminal but not a virtual console,
 * so the fallback paths run without real console hardware. The calls write to the slave side, and
 * the test reads from the master side what a terminal would have received. The tone argument and
 * the glyph layout are plain computations and need no terminal.
 */
#include "platform/linux/vt_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Collects output until 50 ms pass with nothing new, so an empty result means silence for that
  // long; what is read is gone for the next call.
  std::string pending() {
    std::string out;
    pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
};

}  // namespace

TEST(VtServices, OnlyAVirtualConsoleCounts) {
  Pty pty;
  EXPECT_FALSE(vtIsTextConsole(pty.slave));
  int devnull = open("/dev/null", O_WRONLY);
  EXPECT_FALSE(vtIsTextConsole(devnull));
  close(devnull);
  EXPECT_FALSE(vtIsTextConsole(-1));
}

TEST(VtServices, ToneArgumentIsLengthAndTimerDivisor) {
  EXPECT_EQ(vtToneArgument(900, 100), (100UL << 16) | 1325UL);  // 1193180 / 900
  EXPECT_EQ(vtToneArgument(1000, 250), (250UL << 16) | 1193UL);
  // 1193180 / 20 is 59659, which still fits the low 16 bits.
  EXPECT_EQ(vtToneArgument(0, 100) & 0xFFFF, 1193180UL / 20);  // no division by zero
}

TEST(VtServices, BeepOffAConsoleIsTheBell) {
  Pty pty;
  vtBeep(pty.slave, false, 900, 100);
  EXPECT_EQ(pty.pending(), "\a");
  // Taken for a console by mistake: the tone is refused, the bell still sounds.
  vtBeep(pty.slave, true, 900, 100);
  EXPECT_EQ(pty.pending(), "\a");
}

TEST(VtServices, FontIsNotLoadedOffAConsole) {
  Pty pty;
  uint8_t glyphs[4096];
  for (int i = 0; i < 4096; i++) glyphs[i] = uint8_t(i);
  EXPECT_EQ(vtLoadFont(pty.slave, glyphs), -1);
  EXPECT_FALSE(vtFontLoaded());
  vtRestoreFont(pty.slave);  // nothing saved: nothing happens
  vtReloadFont(pty.slave);
  EXPECT_FALSE(vtFontLoaded());
  EXPECT_EQ(pty.pending(), "");
}

// A glyph's 16 rows go into a 32-byte slot: row 2 of glyph 0x41 moves from byte 1042 to 2082. The
// output array starts uninitialised, so the zero padding must come from the call.
TEST(VtServices, GlyphsInTheConsoleLayout) {
  uint8_t glyphs[4096], out[8192];
  for (int i = 0; i < 4096; i++) glyphs[i] = uint8_t(i * 13 + 1);
  vtExpandGlyphs(glyphs, out);
  for (int g : {0, 1, 0x41, 0xFF}) {
    for (int row = 0; row < 16; row++) EXPECT_EQ(out[g * 32 + row], glyphs[g * 16 + row]) << g << "/" << row;
    for (int row = 16; row < 32; row++) EXPECT_EQ(out[g * 32 + row], 0) << g << "/" << row;
  }
}
