#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/password_prompt.h"
#include "platform/keys.h"
#include "platform/line_console.h"

namespace {

struct Result {
  // 0 after Enter, -1 after Esc or when the queued keys run out.
  int16_t rc;
  std::string buffer;
  std::string line;  // what a reader of the screen sees on the field's row
};

// What a terminal shows after the bytes: a carriage return goes back, later bytes
// overwrite earlier ones.
std::string finalLine(const std::string& out) {
  std::string line;
  size_t col = 0;
  for (char c : out) {
    if (c == '\r') {
      col = 0;
      continue;
    }
    if (c == '\n') {
      line.clear();
      col = 0;
      continue;
    }
    if (col < line.size()) line[col] = c;
    else line.push_back(c);
    col++;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Trailing blanks are gone by now, so a mask wiped by Backspace leaves no trace and the bare
  // prompt reads "Password:".
  return line;
}

Result typeKeys(const std::vector<uint16_t>& keys, int maxLen = 60) {
  // In the C locale a mask comes out as the single byte 0xFE, which suits masks() and the one
  // column per byte in finalLine.
  setenv("LC_ALL", "C", 1);
  char path[] = "/tmp/maskedXXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  // Text buffered earlier must reach the real output before the descriptor is swapped, or it would
  // end up in the capture.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  conReset();
  keysUseQueue(keys.data(), int(keys.size()));
  char buffer[64];
  // The zero fill lets the check near the end look one byte past the terminator. With 60
  // characters that is buffer[61], still inside the array.
  memset(buffer, 0, sizeof buffer);
  conWrite("Password: ");
  Result r;
  // The field starts where the prompt left the cursor.
  r.rc = readMaskedLine(conWhereX(), conWhereY(), maxLen, buffer);
  // Must come before standard output is restored, otherwise pending console bytes would miss the
  // capture.
  conFlush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  conReset();
  unsetenv("LC_ALL");
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
  close(fd);
  r.buffer = buffer;
  r.line = finalLine(out);
  // The buffer stays terminated right after what was typed.
  EXPECT_EQ(buffer[r.buffer.size() + 1], 0);
  return r;
}

uint16_t key(char c) { return keyOf(uint8_t(c)); }

// The C locale has no form for the mask 0xFE: each character shows as '*'.
std::string masks(int n) { return std::string(size_t(n), '*'); }

TEST(MaskedInput, TypedCharactersAreStoredAndMasked) {
  Result r = typeKeys({key('a'), key('B'), key('3'), KEY_ENTER});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.buffer, "aB3");
  EXPECT_EQ(r.line, "Password: " + masks(3));
}

TEST(MaskedInput, BackspaceRemovesTheLastCharacterAndItsMask) {
  Result r = typeKeys({key('a'), key('b'), key('c'), KEY_BACKSPACE, KEY_BACKSPACE, key('d'), KEY_ENTER});
  EXPECT_EQ(r.buffer, "ad");
  EXPECT_EQ(r.line, "Password: " + masks(2));
}

TEST(MaskedInput, BackspaceFirstDoesNothing) {
  Result r = typeKeys({KEY_BACKSPACE, KEY_BACKSPACE, key('x'), KEY_ENTER});
  EXPECT_EQ(r.buffer, "x");
  EXPECT_EQ(r.line, "Password: " + masks(1));
}

TEST(MaskedInput, KeysPastTheLimitAreIgnored) {
  // One key more than the limit of 60.
  std::vector<uint16_t> keys(61, key('k'));
  keys.push_back(KEY_ENTER);
  Result r = typeKeys(keys);
  EXPECT_EQ(r.buffer, std::string(60, 'k'));
  EXPECT_EQ(r.line, "Password: " + masks(60));
  // The 3 is dropped at the limit of 2, so Backspace removes the 2 and the 4 takes its place.
  r = typeKeys({key('1'), key('2'), key('3'), KEY_BACKSPACE, key('4'), KEY_ENTER}, 2);
  EXPECT_EQ(r.buffer, "14");
}

TEST(MaskedInput, ExtendedAndControlKeysChangeNothing) {
  // The two raw codes carry 127 and 130 in their low byte, just past the tilde, 126, which is
  // still accepted.
  Result r = typeKeys({key('a'), KEY_LEFT, KEY_F1, KEY_DELETE, KEY_HOME, KEY_TAB, 0x0E7F /* 127 */,
                       0x0082 /* code page 437 e-acute */, KEY_CTRL_P, key('b'), KEY_ENTER});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.buffer, "ab");
  EXPECT_EQ(r.line, "Password: " + masks(2));
}

TEST(MaskedInput, SpaceAndTildeAreAccepted) {
  Result r = typeKeys({key(' '), key('~'), KEY_ENTER});
  EXPECT_EQ(r.buffer, " ~");
  EXPECT_EQ(r.line, "Password: " + masks(2));
}

TEST(MaskedInput, EnterAtOnceGivesAnEmptyLine) {
  Result r = typeKeys({KEY_ENTER});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.buffer, "");
  EXPECT_EQ(r.line, "Password:");
}

TEST(MaskedInput, EscAtAnyTimeAborts) {
  Result r = typeKeys({key('s'), key('e'), KEY_ESC, key('x'), KEY_ENTER});
  EXPECT_EQ(r.rc, -1);
  // An abort does not clear the buffer, so a caller has to go by the return code.
  EXPECT_EQ(r.buffer, "se");
  r = typeKeys({key('s')});  // the keys run out: end of input is Esc
  EXPECT_EQ(r.rc, -1);
}

}  // namespace
