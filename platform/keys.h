// Keyboard: what the terminal sends, decoded into 16-bit BIOS key codes
// (scan code x 256 + character code, US layout).
#pragma once
#include <cstdint>

enum : uint16_t {
  // No key: what the viewer's key wait gives when a resize laid its screen out anew.
  KEY_NONE = 0,
  KEY_ESC = 0x011B,
  KEY_ENTER = 0x1C0D,
  KEY_BACKSPACE = 0x0E08,
  KEY_TAB = 0x0F09,
  KEY_UP = 0x4800,
  KEY_DOWN = 0x5000,
  KEY_LEFT = 0x4B00,
  KEY_RIGHT = 0x4D00,
  KEY_HOME = 0x4700,
  KEY_END = 0x4F00,
  KEY_PGUP = 0x4900,
  KEY_PGDN = 0x5100,
  KEY_INSERT = 0x5200,
  KEY_DELETE = 0x5300,
  KEY_CTRL_LEFT = 0x7300,
  KEY_CTRL_RIGHT = 0x7400,
  KEY_CTRL_HOME = 0x7700,
  KEY_CTRL_END = 0x7500,
  KEY_CTRL_PGUP = 0x8400,
  KEY_CTRL_PGDN = 0x7600,
  KEY_F1 = 0x3B00,  // F1..F10 are 0x3B00..0x4400
  KEY_F11 = 0x8500,
  KEY_F12 = 0x8600,
  KEY_ALT_P = 0x1900,
  // A typed character that code page 437 lacks: no BIOS code, but a field may say so;
  // keysTypedCharacter gives it (the field of a UTF-8 document takes it).
  KEY_NOT_IN_CP437 = 0xEF00,
  // decodeKey only: a sequence too long to wait for, of which the bytes taken are the
  // beginning; the reader drops the rest of it as it arrives. Never a key read.
  KEY_SEQUENCE_CUT = 0xEF01,
  // decodeKey only: the same for a control string (a title, a colour, a device's answer).
  KEY_STRING_CUT = 0xEF02,
  KEY_CTRL_P = 0x1910,
  // Mouse reports, above every BIOS code: the wheel, one code per notch, and a left
  // click, which carries its cell (mouseClickKey). Only readKeyOrMouse returns them.
  KEY_WHEEL_UP = 0xFFF0,
  KEY_WHEEL_DOWN = 0xFFF1,
  KEY_MOUSE_CLICK = 0xF000,  // + (row - 1) x 80 + (column - 1)
  // The terminal was resized or resumed while readKeyEvent waited (see there).
  KEY_RESIZED = 0xFFFE,
};

// A left click on cell (column, row) of the 80 x 50 screen.
constexpr uint16_t mouseClickKey(int column, int row) {
  return uint16_t(KEY_MOUSE_CLICK + (row - 1) * 80 + (column - 1));
}
// The cell of a click code; false for any other code.
constexpr bool mouseClickAt(uint16_t code, int* column, int* row) {
  if (code < KEY_MOUSE_CLICK || code >= KEY_MOUSE_CLICK + 50 * 80) return false;
  *column = (code - KEY_MOUSE_CLICK) % 80 + 1;
  *row = (code - KEY_MOUSE_CLICK) / 80 + 1;
  return true;
}
constexpr bool isMouseKey(uint16_t code) { return code >= KEY_MOUSE_CLICK; }

// US layout scan codes for ASCII 0x20..0x7E.
inline constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33,
    0x0C, 0x34, 0x35,                                                              // sp ! " # $ % & ' ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                    // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                      // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                            // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                        // { | } ~
};

// Scan code of a printable ASCII character or control code on the US layout; 0 if none.
constexpr uint8_t scanCodeOf(uint8_t ascii) {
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

// The BIOS code of a typed character (a letter key with its case): scan code x 256 +
// the character; 0 when the layout has no key for it.
constexpr uint16_t keyOf(uint8_t ascii) {
  uint8_t scan = scanCodeOf(ascii);
  return scan ? uint16_t(scan << 8 | ascii) : 0;
}

// Decodes one key from the start of buf[0..len). Returns the bytes it takes (> 0) and
// sets *code (0 for a sequence that is recognised as a key we do not report); returns
// 0 when buf is only the beginning of a sequence and more bytes may follow. Mouse
// reports (X10 and SGR forms) decode to the mouse codes above, or to 0 for the ones
// the viewer does not use (releases, other buttons, clicks outside 80 x 50). With
// `final` set no more bytes will follow, so a prefix decodes on its own (a lone ESC is
// Esc). `altPrefix` lets ESC + character mean Alt + that key (terminals only).
// Control strings (ESC ] title BEL, a colour's answer, DCS, APC, PM, SOS) are taken whole
// up to BEL or ST and give 0. An introducer with nothing after it, like ESC [ and ESC O,
// is the Alt key a person typed: a terminal sends its sequences in one piece.
int decodeKey(const uint8_t* buf, int len, bool final, bool altPrefix, uint16_t* code);
// The rest of a sequence that decodeKey cut short (`cut`: the code it gave), from the
// start of buf[0..len): the bytes that still belong to it, *ended when its end is among
// them. 0 with *ended false when more is needed: nothing at hand, or (!final) only an
// ESC that the byte after it may make the end of a string.
int skipCutSequence(const uint8_t* buf, int len, uint16_t cut, bool final, bool* ended);
// The Unicode character of the last key decoded as a typed character beyond ASCII (its
// code page 437 byte or KEY_NOT_IN_CP437); 0 before any.
uint32_t keysTypedCharacter(void);

// Chooses the source once: the terminal in raw mode when stdin is one, else stdin
// as a byte stream (LF is Enter, end of input is Esc).
void keysOpen(void);

// The full screen's repaint (screen.cpp sets it while a terminal screen is open): a
// read that a resume or resize interrupts calls it and reads on, unless the reader asked
// to hear of it (readKeyEvent). The screen is not sent before a wait: a program that
// drew sends it (screenRefresh) before it reads.
void keysSetRedrawHook(void (*fn)(void));
// Sees every key before readBiosKey returns it; a key it refuses (false) is dropped.
// The end of a stream's input still reads as Esc.
void keysSetFilterHook(bool (*take)(uint16_t code));

// BIOS read-key service: blocks for one key. Mouse reports are dropped.
uint16_t readBiosKey(void);
// The same, but mouse reports come back as their codes too.
uint16_t readKeyOrMouse(void);
// Either of them (mouse: readKeyOrMouse's), but a resume or resize during the wait ends
// it with KEY_RESIZED, the screen not yet repainted: the caller lays its screen out for
// screenTerminalSize and repaints (screenRedrawAll).
uint16_t readKeyEvent(bool mouse);

// Whether Esc has been pressed meanwhile, without waiting: what has arrived is looked
// at, and an Esc among it is taken with the keys before it; else nothing is taken. For
// a command that runs long and may be stopped.
bool keysTakeEsc(void);

// Console character input without echo: the character code, or 0 followed (at the
// next call) by the scan code for an extended key.
int readConsoleChar(void);

// Wipes the bytes of keys already taken that the reader still holds (a typed
// password); keys not yet taken stay.
void keysForgetTaken(void);

// Headless source for tests: keys are taken from this queue instead of stdin; when it
// runs dry, Esc is returned.
void keysUseQueue(const uint16_t* codes, int count);
