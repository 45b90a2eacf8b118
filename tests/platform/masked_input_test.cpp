/*
 * Runs scripted keys through readMaskedInput and checks its return code, the bytes it leaves in
 * the buffer and the echo it writes. Each table row goes through typeKeys, which queues the keys
 * and captures the echo in a pipe.
 */
#include "platform/masked_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

// The key loop with the terminal echo into a pipe: what was typed and what was shown.
struct Typed {
  // 0 when Enter ended the line, -1 when Esc did.
  int rc;
  std::string buffer;  // all of it, terminators included
  std::string echo;
};

// maxLen may be at most 7, since maxLen + 1 bytes are copied out of an 8-byte buffer.
Typed typeKeys(const std::vector<uint16_t>& keys, int maxLen) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  keysUseQueue(keys.data(), int(keys.size()));
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);  // the line starts empty whatever the buffer held
  const MaskedTarget target = {.echo = maskedEchoOnTerminal, .mask = '#', .column = 0, .row = 0, .fd = fds[1]};
  Typed t;
  t.rc = readMaskedInput(&target, maxLen, buffer);
  // With a write end still open, the read loop below would block instead of reaching end of file.
  close(fds[1]);
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) t.echo.append(chunk, size_t(n));
  close(fds[0]);
  // An explicit length keeps embedded NULs and untouched 'x' bytes: a limit of 4 gives 5 bytes,
  // such as a, c, NUL, x, x.
  t.buffer.assign(buffer, size_t(maxLen) + 1);
  return t;
}

uint16_t key(char c) { return keyOf(uint8_t(c)); }

TEST(MaskedInputCore, KeysOnATerminalLine) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int rc;
    // Expected buffers need the length 5, or the string would end at its first NUL.
    std::string buffer, echo;
  } cases[] = {
      {"typed", {key('a'), key(' '), key('~'), KEY_ENTER}, 0, std::string("a ~\0x", 5), "###"},
      {"backspace erases its mask",
       {key('a'), key('b'), KEY_BACKSPACE, key('c'), KEY_ENTER},
       0,
       std::string("ac\0xx", 5),
       "##\b \b#"},
      {"removed bytes are wiped",
       {key('a'), key('b'), key('c'), KEY_BACKSPACE, KEY_BACKSPACE, KEY_ENTER},
       0,
       std::string("a\0\0\0x", 5),
       "###\b \b\b \b"},
      {"backspace on nothing is silent", {KEY_BACKSPACE, key('a'), KEY_ENTER}, 0, std::string("a\0xxx", 5), "#"},
      {"extended keys are silent", {KEY_LEFT, KEY_F1, key('a'), KEY_ENTER}, 0, std::string("a\0xxx", 5), "#"},
      {"refused keys ring", {KEY_TAB, 0x0E7F, key('a'), KEY_ENTER}, 0, std::string("a\0xxx", 5), "\a\a#"},
      {"past the limit rings",
       {key('1'), key('2'), key('3'), key('4'), key('5'), KEY_BACKSPACE, key('6'), KEY_ENTER},
       0,
       std::string("1236\0", 5),
       "####\a\b \b#"},
      {"Esc keeps what was typed", {key('a'), KEY_ESC}, -1, std::string("a\0xxx", 5), "#"},
      {"Enter at once", {KEY_ENTER}, 0, std::string("\0xxxx", 5), ""},
  };
  for (const Case& c : cases) {
    Typed t = typeKeys(c.keys, 4);
    EXPECT_EQ(t.rc, c.rc) << c.name;
    EXPECT_EQ(t.buffer, c.buffer) << c.name;
    EXPECT_EQ(t.echo, c.echo) << c.name;
  }
}

}  // namespace
