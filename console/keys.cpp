/*
 * Turns the bytes a terminal or pipe sends into 16-bit key codes, the scan code in the high byte
 * and the character in the low one. Input gathers in a fixed buffer; readBiosKey decodes one key
 * from its front, reads more when a sequence is cut short, then removes the bytes used. decodeKey
 * and its helpers keep no state, so the same bytes and flags give the same result. A queue of
 * ready-made codes can take the place of stdin. readConsoleChar sits on top and spreads an
 * extended key over two calls.
 */
#include "console/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/cp437.h"
#include "console/terminal.h"

namespace {

// US layout scan codes for ASCII 0x20..0x7E.
const uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // sp ! " # $ % & ' ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // { | } ~
};

// Ctrl+letter needs no case of its own: byte 0x10 (Ctrl+P) finds the scan code of P, 0x19, and
// gives 0x1910. Backspace, Tab and the line ends share their bytes with Ctrl+H, I, J and M, so
// they are caught first; otherwise they would carry letter scan codes.
uint16_t plainKey(uint8_t b) {
  switch (b) {
    case 0x0D:
    case 0x0A:
      return KEY_ENTER;
    case 0x7F:
    case 0x08:
      return KEY_BACKSPACE;
    case 0x09:
      return KEY_TAB;
    case 0x00:
      return 0x0300;  // Ctrl+@
    default:
      break;
  }
  uint8_t scan = scanCodeOf(b);
  return scan ? uint16_t(scan << 8 | b) : 0;
}

// Of the modifier numbers only 5 (Ctrl) changes the result; with another one the key counts as
// unmodified.
uint16_t tildeKey(int n, int mod) {
  bool ctrl = mod == 5;
  switch (n) {
    case 1:
    case 7:
      return ctrl ? KEY_CTRL_HOME : KEY_HOME;
    case 2:
      return KEY_INSERT;
    case 3:
      return KEY_DELETE;
    case 4:
    case 8:
      return ctrl ? KEY_CTRL_END : KEY_END;
    case 5:
      return ctrl ? KEY_CTRL_PGUP : KEY_PGUP;
    case 6:
      return ctrl ? KEY_CTRL_PGDN : KEY_PGDN;
    case 11: case 12: case 13: case 14: case 15:
      return uint16_t(KEY_F1 + ((n - 11) << 8));
    // The numbering skips 16, so this group subtracts 12: 17 gives 0x3B00 + 5 x 0x100 = 0x4000,
    // which is F6.
    case 17: case 18: case 19: case 20: case 21:
      return uint16_t(KEY_F1 + ((n - 12) << 8));
    case 23:
      return KEY_F11;
    case 24:
      return KEY_F12;
    default:
      return 0;
  }
}

uint16_t letterKey(uint8_t f, int mod) {
  bool ctrl = mod == 5;
  switch (f) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return ctrl ? KEY_CTRL_RIGHT : KEY_RIGHT;
    case 'D': return ctrl ? KEY_CTRL_LEFT : KEY_LEFT;
    case 'H': return ctrl ? KEY_CTRL_HOME : KEY_HOME;
    case 'F': return ctrl ? KEY_CTRL_END : KEY_END;
    case 'E': return 0;  // keypad 5
    case 'P': return KEY_F1;
    case 'Q': return uint16_t(KEY_F1 + 0x100);
    case 'R': return uint16_t(KEY_F1 + 0x200);
    case 'S': return uint16_t(KEY_F1 + 0x300);
    case 'Z': return 0x0F00;  // Shift+Tab
    case 'a': return KEY_UP;  // rxvt Shift+arrows
    case 'b': return KEY_DOWN;
    case 'c': return KEY_RIGHT;
    case 'd': return KEY_LEFT;
    default: return 0;
  }
}

// ESC [ ... : returns bytes used, 0 if incomplete.
int decodeCsi(const uint8_t* buf, int len, uint16_t* code) {
  int i = 2;
  // Must come before the general scan, which would take the second '[' as the final byte and leave
  // the letter behind as a typed key.
  if (i < len && buf[i] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (i + 1 >= len) return 0;
    uint8_t f = buf[i + 1];
    *code = (f >= 'A' && f <= 'E') ? uint16_t(KEY_F1 + ((f - 'A') << 8)) : 0;
    return i + 2;
  }
  int params[4] = {0, 0, 0, 0};
  int np = 0;
  bool any = false;
  for (; i < len; i++) {
    uint8_t c = buf[i];
    if (c >= '0' && c <= '9') {
      if (np < 4) params[np] = params[np] * 10 + (c - '0');
      // Keeps a long run of digits from overflowing the int.
      if (params[np] > 1000) params[np] = 1000;
      any = true;
    } else if (c == ';') {
      if (np < 3) np++;
      any = true;
    } else if (c >= 0x20 && c <= 0x3F) {
      // other parameter or intermediate bytes: kept in the sequence, not interpreted
    } else {
      break;
    }
  }
  if (i >= len) return 0;
  uint8_t f = buf[i];
  // Only the ESC is used up; the bytes after it are decoded again as keys of their own.
  if (f < 0x40 || f > 0x7E) {  // not a sequence after all
    *code = KEY_ESC;
    return 1;
  }
  // The modifier is the second parameter: ESC [ 1 ; 5 C has params 1 and 5 and gives Ctrl+Right.
  // For letter finals a lone first parameter above 1 also counts, so ESC [ 5 C gives the same key.
  int mod = any && np >= 1 ? params[1] : 0;
  if (f == '~') *code = tildeKey(params[0], mod);
  else if (f == '^') *code = tildeKey(params[0], 5);  // rxvt Ctrl+ forms
  else if (f == '$' || f == '@') *code = tildeKey(params[0], 2);
  else *code = letterKey(f, mod ? mod : (params[0] > 1 && np == 0 ? params[0] : 0));
  return i + 1;
}

int decodeSs3(const uint8_t* buf, int len, uint16_t* code) {
  int i = 2;
  while (i < len && buf[i] >= '0' && buf[i] <= '9') i++;  // modifier digits (xterm O5P)
  if (i >= len) return 0;
  uint8_t f = buf[i];
  // These letters are tested before letterKey because c and d mean Shift+arrow after ESC [ but
  // Ctrl+arrow after ESC O.
  switch (f) {
    case 'c': *code = KEY_CTRL_RIGHT; break;  // rxvt Ctrl+Right
    case 'd': *code = KEY_CTRL_LEFT; break;   // rxvt Ctrl+Left
    case 'a': *code = KEY_UP; break;
    case 'b': *code = KEY_DOWN; break;
    case 'M': *code = KEY_ENTER; break;  // keypad Enter
    default: *code = letterKey(f, 0); break;
  }
  return i + 1;
}

}  // namespace

uint8_t scanCodeOf(uint8_t ascii) {
  if (ascii >= 0x20 && ascii <= 0x7E) return kPrintableScan[ascii - 0x20];
  if (ascii >= 1 && ascii <= 26) return kPrintableScan['a' - 0x20 + ascii - 1];
  switch (ascii) {
    case 0x1B: return 0x01;
    case 0x1C: return 0x2B;
    case 0x1D: return 0x1B;
    case 0x1E: return 0x07;
    case 0x1F: return 0x0C;
    default: return 0;
  }
}

int decodeKey(const uint8_t* buf, int len, bool final, bool altPrefix, uint16_t* code) {
  *code = 0;
  if (len <= 0) return 0;
  uint8_t b = buf[0];
  if (b == 0x0D) {
    *code = KEY_ENTER;
    return (len >= 2 && buf[1] == 0x0A) ? 2 : 1;
  }
  if (b < 0x80 && b != 0x1B) {
    *code = plainKey(b);
    return 1;
  }
  if (b >= 0x80) {
    uint32_t cp;
    int n = decodeUtf8(buf, size_t(len), &cp);
    // A character cut off by the end of input is skipped one byte at a time, with code 0.
    if (n == 0) {
      if (!final) return 0;
      return 1;
    }
    if (n < 0) return 1;
    int c = unicodeToCp437(cp);
    // The scan code stays 0 here. A character without a code page 437 byte from 0x80 up is used up
    // but reports no key.
    if (c >= 0x80) *code = uint16_t(c);
    return n;
  }
  // ESC
  if (len == 1) {
    if (!final) return 0;
    *code = KEY_ESC;
    return 1;
  }
  int used = 0;
  if (buf[1] == '[') used = decodeCsi(buf, len, code);
  else if (buf[1] == 'O') used = decodeSs3(buf, len, code);
  else {
    uint8_t c = buf[1];
    if (altPrefix && c != 0x1B && c >= 0x20 && c <= 0x7E) {
      uint8_t scan = scanCodeOf(c);
      // Alt+digit has codes apart from the digit's own scan code: 1 to 9 give 0x78 to 0x80, and 0
      // gives 0x81.
      if (c >= '0' && c <= '9') scan = uint8_t(c == '0' ? 0x81 : 0x78 + (c - '1'));
      *code = uint16_t(scan << 8);
      return 2;
    }
    *code = KEY_ESC;
    return 1;
  }
  if (used == 0) {
    if (!final) return 0;
    *code = KEY_ESC;
    return 1;
  }
  return used;
}

namespace {

enum Source { SRC_NONE, SRC_TTY, SRC_STREAM, SRC_QUEUE };
Source source = SRC_NONE;
uint8_t pending[256];
int pendingLen = 0;
bool streamEnded = false;
const uint16_t* queueCodes = nullptr;
int queueCount = 0;
int queuePos = 0;
int pendingScan = -1;
void (*redrawHook)(void) = nullptr;
void (*beforeWaitHook)(void) = nullptr;
constexpr int kEscWaitMs = 40;

// Reads more bytes into pending. 1: got bytes, 0: end of input, -1: timed out or interrupted.
int fillPending(int timeoutMs) {
  if (pendingLen >= int(sizeof pending)) return 1;
  // A negative timeout skips the poll and blocks in read itself.
  if (timeoutMs >= 0) {
    struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&pfd, 1, timeoutMs);
    if (r <= 0) return -1;
  }
  ssize_t n = read(STDIN_FILENO, pending + pendingLen, sizeof pending - size_t(pendingLen));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? -1 : 0;
  if (n == 0) return 0;
  pendingLen += int(n);
  return 1;
}

void consume(int n) {
  // Bytes already taken are either overwritten by this move or left at or beyond the new
  // pendingLen, which is the range keysForgetTaken wipes.
  memmove(pending, pending + n, size_t(pendingLen - n));
  pendingLen -= n;
}

}  // namespace

void keysOpen(void) {
  if (source != SRC_NONE) return;
  source = stdinIsTty() ? SRC_TTY : SRC_STREAM;
  termInstallHandlers();
}

void keysSetRedrawHook(void (*fn)(void)) { redrawHook = fn; }
void keysSetBeforeWaitHook(void (*fn)(void)) { beforeWaitHook = fn; }

void keysForgetTaken(void) {
  // explicit_bzero, unlike a plain memset, is not dropped by the optimiser.
  explicit_bzero(pending + pendingLen, sizeof pending - size_t(pendingLen));
}

// The array is not copied, so it must outlive the reads. Setting the source here also makes a
// later keysOpen return at once, without installing handlers.
void keysUseQueue(const uint16_t* codes, int count) {
  source = SRC_QUEUE;
  queueCodes = codes;
  queueCount = count;
  queuePos = 0;
  pendingScan = -1;
}

uint16_t readBiosKey(void) {
  keysOpen();
  if (source == SRC_QUEUE) return queuePos < queueCount ? queueCodes[queuePos++] : KEY_ESC;
  if (source == SRC_TTY) termEnterRaw();
  bool tty = source == SRC_TTY;
  for (;;) {
    if (pendingLen > 0) {
      uint16_t code;
      int used = decodeKey(pending, pendingLen, streamEnded, tty, &code);
      if (used == 0) {
        // An incomplete sequence: wait briefly (terminal) or for more input (stream).
        int r = fillPending(tty ? kEscWaitMs : -1);
        if (r == 0) streamEnded = true;
        // On a terminal, silence after a prefix settles it: a lone ESC becomes Esc. If bytes did
        // arrive, used stays 0 and the loop decodes the longer buffer. A stream gets its final
        // decode on the next turn, through streamEnded.
        if (r != 1 && tty) used = decodeKey(pending, pendingLen, true, tty, &code);
        if (used == 0) continue;
      }
      consume(used);
      // Code 0 is a sequence with no key to report, so reading goes on.
      if (code) return code;
      continue;
    }
    if (streamEnded) return KEY_ESC;
    // Reached only with an empty buffer, so a burst of keys is handled without running the hook
    // between them.
    if (beforeWaitHook) beforeWaitHook();
    int r = fillPending(-1);
    if (r == 0) {
      streamEnded = true;
      return KEY_ESC;
    }
    // A signal interrupts the read with -1; the redraw it asked for is done here, outside the
    // handler, before waiting again.
    if (r < 0 && termTakeRedraw() && redrawHook) redrawHook();
  }
}

int readConsoleChar(void) {
  if (pendingScan >= 0) {
    int s = pendingScan;
    pendingScan = -1;
    return s;
  }
  uint16_t code = readBiosKey();
  // KEY_UP, 0x4800, returns 0 now and 0x48 at the next call. readBiosKey does not look at
  // pendingScan, so a caller should fetch both halves here.
  if ((code & 0xFF) == 0) {
    pendingScan = code >> 8;
    return 0;
  }
  return code & 0xFF;
}
