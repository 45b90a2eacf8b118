// The key reader: where keys come from (the terminal in raw mode, a byte stream, a
// test's queue), the wait for them, and the BIOS and console reads built on the decoder.
#include <cstring>

#include "platform/keys.h"
#include "platform/terminal.h"

namespace {

enum Source { SRC_NONE, SRC_TTY, SRC_STREAM, SRC_QUEUE };
Source gSource = SRC_NONE;
uint8_t gPending[256];
int gPendingLen = 0;
bool gStreamEnded = false;
const uint16_t* gQueueCodes = nullptr;
int gQueueCount = 0;
int gQueuePos = 0;
int gPendingScan = -1;
void (*gRedrawHook)(void) = nullptr;
bool (*gFilterHook)(uint16_t) = nullptr;
bool gWantMouse = false;    // the read under way takes mouse reports
bool gWantResizes = false;  // the read under way ends with KEY_RESIZED on a resize
bool taken(uint16_t code) {
  if (code == KEY_RESIZED) return gWantResizes;
  if (isMouseKey(code) && !gWantMouse) return false;
  return gFilterHook == nullptr || gFilterHook(code);
}
// The cut code of a sequence too long to wait for whose rest is being dropped, or 0.
uint16_t gSkipping = 0;
// Long enough for a sequence split by a slow link, short enough that Esc feels immediate.
constexpr int kEscWaitMs = 50;

// Reads more bytes into gPending. 1: got bytes, 0: end of input, -1: timed out,
// -2: interrupted (a signal, or a redraw request on the wake pipe).
int fillPending(int timeoutMs) {
  if (gPendingLen >= int(sizeof gPending)) return 1;
  int got = 0;
  int r = termReadInput(gPending + gPendingLen, int(sizeof gPending) - gPendingLen, timeoutMs, &got);
  if (r == 1) gPendingLen += got;
  return r;
}

void consume(int n) {
  memmove(gPending, gPending + n, size_t(gPendingLen - n));
  gPendingLen -= n;
}

// Drops what pending input holds of a sequence cut short; the skipping ends with its
// last byte. False when what is there may yet be its end and more must come.
bool dropCutRest(bool final) {
  bool ended = false;
  int n = skipCutSequence(gPending, gPendingLen, gSkipping, final, &ended);
  consume(n);
  if (ended) gSkipping = 0;
  return n > 0 || ended;
}

}  // namespace

void keysOpen(void) {
  if (gSource != SRC_NONE) return;
  gSource = stdinIsTty() ? SRC_TTY : SRC_STREAM;
  termInstallHandlers();
}

void keysSetRedrawHook(void (*fn)(void)) { gRedrawHook = fn; }
void keysSetFilterHook(bool (*take)(uint16_t code)) { gFilterHook = take; }

void keysForgetTaken(void) { explicit_bzero(gPending + gPendingLen, sizeof gPending - size_t(gPendingLen)); }

void keysUseQueue(const uint16_t* codes, int count) {
  gSource = SRC_QUEUE;
  gQueueCodes = codes;
  gQueueCount = count;
  gQueuePos = 0;
  gPendingScan = -1;
}

namespace {

uint16_t readKey(void) {
  if (gSource == SRC_QUEUE) {
    while (gQueuePos < gQueueCount) {
      if (uint16_t code = gQueueCodes[gQueuePos++]; taken(code)) return code;
    }
    return KEY_ESC;
  }
  if (gSource == SRC_TTY) termEnterRaw();
  bool tty = gSource == SRC_TTY;
  for (;;) {
    if (gPendingLen > 0 && gSkipping) {
      if (dropCutRest(gStreamEnded)) continue;
      // A string's last ESC: the byte after it tells whether it ends the string.
      int r = fillPending(tty ? kEscWaitMs : -1);
      if (r == 0) gStreamEnded = true;
      if (r == 0 || r == -1) dropCutRest(true);
      continue;
    }
    if (gPendingLen > 0) {
      uint16_t code;
      int used = decodeKey(gPending, gPendingLen, gStreamEnded, tty, &code);
      if (used == 0) {
        // An incomplete sequence: wait briefly (terminal) or for more input (stream).
        int r = fillPending(tty ? kEscWaitMs : -1);
        if (r == 0) gStreamEnded = true;
        // Only the wait running out ends the sequence; a resize in between does not.
        if ((r == 0 || r == -1) && tty) used = decodeKey(gPending, gPendingLen, true, tty, &code);
        if (used == 0) continue;
      }
      consume(used);
      if (code == KEY_SEQUENCE_CUT || code == KEY_STRING_CUT) gSkipping = code;
      else if (code && taken(code)) return code;
      continue;
    }
    if (gStreamEnded) return KEY_ESC;
    if (termTakeRedraw()) {
      if (gWantResizes) return KEY_RESIZED;
      if (gRedrawHook) gRedrawHook();
    }
    int r = fillPending(-1);
    if (r == 0) {
      gStreamEnded = true;
      return KEY_ESC;
    }
  }
}

}  // namespace

namespace {

uint16_t readWith(bool mouse, bool resizes) {
  keysOpen();
  gWantMouse = mouse;
  gWantResizes = resizes;
  uint16_t code = readKey();
  gWantMouse = false;
  gWantResizes = false;
  return code;
}

}  // namespace

bool keysTakeEsc(void) {
  keysOpen();
  if (gSource == SRC_QUEUE) {
    if (gQueuePos >= gQueueCount || gQueueCodes[gQueuePos] != KEY_ESC) return false;
    gQueuePos++;
    return true;
  }
  bool tty = gSource == SRC_TTY;
  if (tty) termEnterRaw();
  if (!gStreamEnded && fillPending(0) == 0) gStreamEnded = true;
  if (gSkipping) dropCutRest(gStreamEnded);
  for (int at = 0; at < gPendingLen && !gSkipping;) {
    uint16_t code;
    // What has arrived is all there is for now: a lone ESC at its end is Esc.
    int used = decodeKey(gPending + at, gPendingLen - at, true, tty, &code);
    if (used <= 0) break;
    at += used;
    // A sequence that runs on past what has come is left to the reader.
    if (code == KEY_SEQUENCE_CUT || code == KEY_STRING_CUT) break;
    if (code == KEY_ESC) {
      consume(at);
      return true;
    }
  }
  return false;
}

uint16_t readBiosKey(void) { return readWith(false, false); }
uint16_t readKeyOrMouse(void) { return readWith(true, false); }
uint16_t readKeyEvent(bool mouse) { return readWith(mouse, true); }

int readConsoleChar(void) {
  if (gPendingScan >= 0) {
    int s = gPendingScan;
    gPendingScan = -1;
    return s;
  }
  uint16_t code = readBiosKey();
  if ((code & 0xFF) == 0) {
    gPendingScan = code >> 8;
    return 0;
  }
  return code & 0xFF;
}
