// The key decoder: what a terminal sends (or the Windows back end makes of console key
// events), taken apart into BIOS key codes and mouse codes. No state.

#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

uint16_t plainKey(uint8_t b) {
  switch (b) {
    case 0x0D:
    case 0x0A: return KEY_ENTER;
    case 0x7F:
    case 0x08: return KEY_BACKSPACE;
    case 0x09: return KEY_TAB;
    case 0x00: return 0x0300;  // Ctrl+@
    default: break;
  }
  return keyOf(b);
}

// The cursor block and the function keys, each with its BIOS codes plain, with Shift,
// with Ctrl and with Alt (Shift leaves the cursor block as it is).
// clang-format off
enum NamedKey {
  NK_NONE, NK_UP, NK_DOWN, NK_LEFT, NK_RIGHT, NK_HOME, NK_END, NK_PGUP, NK_PGDN, NK_INS, NK_DEL,
  NK_F1, NK_F2, NK_F3, NK_F4, NK_F5, NK_F6, NK_F7, NK_F8, NK_F9, NK_F10, NK_F11, NK_F12,
  NK_KEYPAD5, NK_BACKTAB,
};

struct NamedCodes {
  uint16_t plain, shift, ctrl, alt;
};

const NamedCodes kNamed[] = {
    {0, 0, 0, 0},
    {0x4800, 0x4800, 0x8D00, 0x9800}, {0x5000, 0x5000, 0x9100, 0xA000},  // Up, Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Left, Right
    {0x4700, 0x4700, 0x7700, 0x9700}, {0x4F00, 0x4F00, 0x7500, 0x9F00},  // Home, End
    {0x4900, 0x4900, 0x8400, 0x9900}, {0x5100, 0x5100, 0x7600, 0xA100},  // PgUp, PgDn
    {0x5200, 0x5200, 0x9200, 0xA200}, {0x5300, 0x5300, 0x9300, 0xA300},  // Insert, Delete
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},  // F1, F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},  // F3, F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},  // F5, F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},  // F7, F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},  // F9, F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},  // F11, F12
    {0x4C00, 0x4C00, 0x8F00, 0x0000},                                    // keypad 5
    {0x0F00, 0x0F00, 0x0F00, 0x0F00},                                    // Shift+Tab
};
// clang-format on

// xterm's modifier parameter is 1 + (Shift 1 | Alt 2 | Ctrl 4); the BIOS lets Alt win
// over Ctrl and Ctrl over Shift.
uint16_t namedCode(NamedKey k, int modParam) {
  const NamedCodes& c = kNamed[k];
  int bits = modParam > 1 ? modParam - 1 : 0;
  if ((bits & 2) && c.alt) return c.alt;
  if (bits & 4) return c.ctrl;
  if (bits & 1) return c.shift;
  return c.plain;
}

// CSI n ~ (xterm, the Linux console, tmux and screen, rxvt).
NamedKey tildeNamed(int n) {
  switch (n) {
    case 1:
    case 7: return NK_HOME;  // 7 and 8: rxvt
    case 2: return NK_INS;
    case 3: return NK_DEL;
    case 4:
    case 8: return NK_END;
    case 5: return NK_PGUP;
    case 6: return NK_PGDN;
    case 11: return NK_F1;  // 11-14: rxvt and old xterm
    case 12: return NK_F2;
    case 13: return NK_F3;
    case 14: return NK_F4;
    case 15: return NK_F5;
    case 17: return NK_F6;
    case 18: return NK_F7;
    case 19: return NK_F8;
    case 20: return NK_F9;
    case 21: return NK_F10;
    case 23: return NK_F11;
    case 24: return NK_F12;
    default: return NK_NONE;
  }
}

// rxvt and the Linux console send Shift+F3 to Shift+F10 as keys of their own.
NamedKey shiftedTildeNamed(int n) {
  switch (n) {
    case 25: return NK_F3;
    case 26: return NK_F4;
    case 28: return NK_F5;
    case 29: return NK_F6;
    case 31: return NK_F7;
    case 32: return NK_F8;
    case 33: return NK_F9;
    case 34: return NK_F10;
    default: return NK_NONE;
  }
}

// The final letter of CSI and SS3 forms.
NamedKey letterNamed(uint8_t f) {
  switch (f) {
    case 'A': return NK_UP;
    case 'B': return NK_DOWN;
    case 'C': return NK_RIGHT;
    case 'D': return NK_LEFT;
    case 'H': return NK_HOME;
    case 'F': return NK_END;
    case 'E':
    case 'G': return NK_KEYPAD5;  // G: the Linux console
    case 'P': return NK_F1;
    case 'Q': return NK_F2;
    case 'R': return NK_F3;
    case 'S': return NK_F4;
    case 'Z': return NK_BACKTAB;
    default: return NK_NONE;
  }
}

// rxvt's lower-case arrow finals: Shift with CSI, Ctrl with SS3.
NamedKey rxvtArrow(uint8_t f) {
  switch (f) {
    case 'a': return NK_UP;
    case 'b': return NK_DOWN;
    case 'c': return NK_RIGHT;
    case 'd': return NK_LEFT;
    default: return NK_NONE;
  }
}

// The longest key sequence waited for; a longer one is swallowed as it comes.
constexpr int kMaxSequence = 32;

// Parameter and intermediate bytes (0x20-0x3F) from index i on, up to the byte that
// ends them: a final byte (0x40-0x7E) or a control byte, taken with them, or an ESC,
// which starts the next key. Returns the index after them, *ended when the end is there.
int parameterRunEnd(const uint8_t* buf, int len, int i, bool* ended) {
  while (i < len && buf[i] >= 0x20 && buf[i] <= 0x3F) i++;
  *ended = i < len;
  return *ended && buf[i] != 0x1B ? i + 1 : i;
}

// A sequence that is malformed, unknown or too long: swallowed whole, from index i on,
// to the end of its parameter run. Where the bytes at hand end inside it: wait for
// more, unless none will come or it is already too long to wait for
// (KEY_SEQUENCE_CUT: the reader drops the rest of it as it arrives).
int swallowSequence(const uint8_t* buf, int len, int i, bool final, uint16_t* code) {
  *code = 0;
  bool ended;
  i = parameterRunEnd(buf, len, i, &ended);
  if (ended) return i;
  if (i > kMaxSequence) {
    *code = KEY_SEQUENCE_CUT;
    return i;
  }
  return final ? i : 0;
}

// ESC and one of these opens a control string: OSC, DCS, SOS, PM, APC.
bool opensString(uint8_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// The body of a control string from index i on. BEL or ST (ESC \) ends it, CAN or SUB
// aborts it, each taken with it; an ESC before anything else ends it and starts the
// next key. Its bytes (UTF-8 in a title) are anything else. Returns the index after
// it, *ended when its end is there; else the bytes at hand, less a last ESC that the
// next byte may make its ST (unless final: then that ESC is taken as its end).
int stringEnd(const uint8_t* buf, int len, int i, bool final, bool* ended) {
  *ended = false;
  for (; i < len; i++) {
    uint8_t c = buf[i];
    if (c == 0x07 || c == 0x18 || c == 0x1A) {
      *ended = true;
      return i + 1;
    }
    if (c != 0x1B) continue;
    if (i + 1 == len) {
      *ended = final;
      return final ? len : i;
    }
    *ended = true;
    return buf[i + 1] == '\\' ? i + 2 : i;
  }
  return i;
}

// ESC and a string's introducer, then its body: 0 while it may go on, unless it is
// too long to wait for (KEY_STRING_CUT: the reader drops the rest as it arrives).
int decodeString(const uint8_t* buf, int len, uint16_t* code) {
  *code = 0;
  bool ended;
  int i = stringEnd(buf, len, 2, false, &ended);
  if (ended) return i;
  if (i > kMaxSequence) {
    *code = KEY_STRING_CUT;
    return i;
  }
  return 0;
}

// A mouse report's button byte (0-based, without the X10 offset of 32) and 1-based cell.
// Bit 32 is motion, bit 64 the wheel; the low two bits the button (3: a release in X10).
uint16_t mouseCode(int button, int x, int y, bool press) {
  if (!press || (button & 32)) return 0;
  if (button & 64) {
    if ((button & 3) == 0) return KEY_WHEEL_UP;
    if ((button & 3) == 1) return KEY_WHEEL_DOWN;
    return 0;
  }
  if ((button & 3) != 0 || x < 1 || x > 80 || y < 1 || y > 50) return 0;
  return mouseClickKey(x, y);
}

// ESC [ < b ; x ; y M (press) or m (release).
int decodeSgrMouse(const uint8_t* buf, int len, uint16_t* code) {
  int params[3] = {0, 0, 0};
  int np = 0;
  for (int i = 3; i < len; i++) {
    if (i > kMaxSequence) return swallowSequence(buf, len, i, false, code);
    uint8_t c = buf[i];
    if (c >= '0' && c <= '9') {
      if (params[np] < 10000) params[np] = params[np] * 10 + (c - '0');
    } else if (c == ';') {
      if (++np > 2) np = 2;
    } else if (c == 'M' || c == 'm') {
      *code = np == 2 ? mouseCode(params[0], params[1], params[2], c == 'M') : 0;
      return i + 1;
    } else {
      return swallowSequence(buf, len, i, false, code);  // nothing a key sends
    }
  }
  return 0;
}

// ESC [ ... : returns bytes used, 0 if incomplete.
int decodeCsi(const uint8_t* buf, int len, uint16_t* code) {
  int i = 2;
  if (i < len && buf[i] == '<') return decodeSgrMouse(buf, len, code);
  if (i < len && buf[i] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (i + 1 >= len) return 0;
    uint8_t f = buf[i + 1];
    *code = (f >= 'A' && f <= 'E') ? namedCode(NamedKey(NK_F1 + (f - 'A')), 0) : 0;
    return i + 2;
  }
  int params[4] = {0, 0, 0, 0};
  int np = 0;
  bool privateMarker = false;
  for (; i < len; i++) {
    if (i > kMaxSequence) return swallowSequence(buf, len, i, false, code);  // no key is this long
    uint8_t c = buf[i];
    if (c >= '0' && c <= '9') {
      if (np < 4 && params[np] < 1000) params[np] = params[np] * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      np++;
    } else if (c == '$') {
      break;  // rxvt's Shift suffix ends the sequence like a final byte
    } else if (c >= 0x20 && c <= 0x3F) {
      privateMarker = true;  // < = > ? and intermediates: nothing a key sends
    } else {
      break;
    }
  }
  if (i >= len) return 0;
  uint8_t f = buf[i];
  if (f != '$' && (f < 0x40 || f > 0x7E)) return swallowSequence(buf, len, i, false, code);  // a control byte inside
  int mod = np >= 1 ? params[1] : 0;
  // Keys carry at most a number and a modifier (1 + bits of Shift, Alt, Ctrl, Meta).
  if (privateMarker || np > 1 || mod > 16) return i + 1;
  // An X10 mouse report: CSI M and three raw bytes, each 32 above its value.
  if (f == 'M' && i == 2) {
    if (len < i + 4) return 0;
    int button = buf[3] - 32;
    *code = mouseCode(button, buf[4] - 32, buf[5] - 32, (button & 3) != 3 || (button & 64));
    return i + 4;
  }
  NamedKey k = NK_NONE;
  if (f == '~' || f == '^' || f == '$' || f == '@') {
    k = tildeNamed(params[0]);
    if (k == NK_NONE && (k = shiftedTildeNamed(params[0])) != NK_NONE && mod < 2) mod = 2;
    if (f == '^') mod = 5;       // rxvt Ctrl
    else if (f == '$') mod = 2;  // rxvt Shift
    else if (f == '@') mod = 6;  // rxvt Ctrl+Shift
  } else if ((k = rxvtArrow(f)) != NK_NONE) {
    mod = 2;
  } else {
    k = letterNamed(f);
    // Old forms put the modifier first (CSI 5 C) or alone in the second place (CSI 1;5C).
    if (np == 0 && params[0] > 1) mod = params[0];
  }
  *code = k == NK_NONE ? 0 : namedCode(k, mod);
  return i + 1;
}

// ESC O ... : cursor keys in application mode, F1-F4, the keypad in application mode.
int decodeSs3(const uint8_t* buf, int len, uint16_t* code) {
  int i = 2;
  int mod = 0;
  while (i < len && i <= kMaxSequence && buf[i] >= '0' && buf[i] <= '9') {  // O5P
    if (mod < 1000) mod = mod * 10 + (buf[i] - '0');
    i++;
  }
  if (i > kMaxSequence) return swallowSequence(buf, len, i, false, code);
  if (i >= len) return 0;
  uint8_t f = buf[i];
  if (f < 0x40 || f > 0x7E) return swallowSequence(buf, len, i, false, code);
  NamedKey k = rxvtArrow(f);
  if (k != NK_NONE) {
    *code = namedCode(k, 5);  // rxvt Ctrl+arrows
    return i + 1;
  }
  static const char kKeypad[] = "*+,-./0123456789";  // O j .. O y
  if (f == 'M') *code = KEY_ENTER;
  else if (f == 'X') *code = keyOf('=');
  else if (f >= 'j' && f <= 'y') *code = keyOf(uint8_t(kKeypad[f - 'j']));
  else {
    k = letterNamed(f);
    *code = k == NK_NONE ? 0 : namedCode(k, mod);
  }
  return i + 1;
}

// ESC + one byte with the Alt prefix: what the BIOS gives for Alt and that key.
uint16_t altKey(uint8_t c) {
  switch (c) {
    case 0x7F:
    case 0x08: return 0x0E00;  // Alt+Backspace
    case 0x0D: return 0x1C00;  // Alt+Enter
    case 0x09: return 0xA500;  // Alt+Tab
    case ' ': return 0x3920;
    default: break;
  }
  if (c < 0x20 || c > 0x7E) return 0;
  uint8_t scan = scanCodeOf(c);
  if (scan >= 0x02 && scan <= 0x0D) scan = uint8_t(0x78 + (scan - 0x02));  // the top row
  return uint16_t(scan << 8);
}

}  // namespace

namespace {
uint32_t gTypedCharacter = 0;
}  // namespace

uint32_t keysTypedCharacter(void) { return gTypedCharacter; }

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
    if (n == 0) {
      if (!final) return 0;
      return 1;
    }
    if (n < 0) return 1;
    int c = unicodeToCp437(cp);
    gTypedCharacter = cp;
    if (c >= 0x80) *code = uint16_t(c);
    // xterm's default Alt sets the top bit of the character; where the result has no
    // glyph here (Alt+P gives U+00F0) it can only be that Alt key.
    else if (c < 0 && altPrefix && cp >= 0xA0 && cp <= 0xFE) *code = altKey(uint8_t(cp - 0x80));
    else if (c < 0 && cp >= 0xA0) *code = KEY_NOT_IN_CP437;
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
  else if (opensString(buf[1])) used = decodeString(buf, len, code);
  else {
    uint16_t alt = altPrefix ? altKey(buf[1]) : 0;
    if (alt) {
      *code = alt;
      return 2;
    }
    *code = KEY_ESC;
    return 1;
  }
  if (used == 0) {
    if (!final) return 0;
    // ESC [, ESC O or a string's introducer and nothing after it: Alt with that key,
    // as the user typed it (a terminal sends a sequence in one piece).
    uint16_t alt = (altPrefix && len == 2) ? altKey(buf[1]) : 0;
    if (alt || len == 2) {
      *code = alt ? alt : uint16_t(KEY_ESC);
      return alt ? 2 : 1;
    }
    // A sequence that stopped short (a bare X10 mouse prefix, a CSI without its final
    // byte): nothing more will come, and what came is swallowed.
    *code = 0;
    return len;
  }
  return used;
}

int skipCutSequence(const uint8_t* buf, int len, uint16_t cut, bool final, bool* ended) {
  if (cut == KEY_STRING_CUT) return stringEnd(buf, len, 0, final, ended);
  return parameterRunEnd(buf, len, 0, ended);
}
