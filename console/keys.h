// Keyboard: what the terminal sends, decoded into 16-bit BIOS key codes
// (scan code x 256 + character code, US layout).
#pragma once
#include <cstdint>

enum : uint16_t {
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
  KEY_CTRL_P = 0x1910,
};

// Scan code of a printable ASCII character or control code on the US layout; 0 if none.
uint8_t scanCodeOf(uint8_t ascii);

// Decodes one key from the start of buf[0..len). Returns the bytes it takes (> 0) and
// sets *code (0 for a sequence that is recognised as a key we do not report); returns
// 0 when buf is only the beginning of a sequence and more bytes may follow. With
// `final` set no more bytes will follow, so a prefix decodes on its own (a lone ESC is
// Esc). `altPrefix` lets ESC + character mean Alt + that key (terminals only).
int decodeKey(const uint8_t* buf, int len, bool final, bool altPrefix, uint16_t* code);

// Chooses the source once: the terminal in raw mode when stdin is one, else stdin
// as a byte stream (LF is Enter, end of input is Esc).
void keysOpen(void);

// Called while a key read waits, when a resume or resize wants the screen redrawn.
void keysSetRedrawHook(void (*fn)(void));
// Called before every blocking wait for input (the screen sends its changes).
void keysSetBeforeWaitHook(void (*fn)(void));

// BIOS read-key service: blocks for one key.
uint16_t readBiosKey(void);

// Console character input without echo: the character code, or 0 followed (at the
// next call) by the scan code for an extended key.
int readConsoleChar(void);

// Wipes the bytes of keys already taken that the reader still holds (a typed
// password); keys not yet taken stay.
void keysForgetTaken(void);

// Headless source for tests: keys are taken from this queue instead of stdin; when it
// runs dry, Esc is returned.
void keysUseQueue(const uint16_t* codes, int count);
