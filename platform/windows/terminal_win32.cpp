// The console's ownership on Windows: the input mode, Ctrl+C and console close, the
// restorers, keys read as console events, and writes to the console window.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_colours.h"
#include "platform/pending_removal.h"
#include "platform/restorer_list.h"
#include "platform/terminal.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/wide.h"

volatile sig_atomic_t gTermRedrawPending = 0;

namespace {

DWORD gSavedInputMode = 0;
volatile LONG gHaveSavedMode = 0;
volatile LONG gRawActive = 0;

bool gHandlersInstalled = false;
volatile LONG gRestoring = 0;

// Signals held: a Ctrl+C meanwhile waits for the release, as a blocked signal would.
volatile LONG gHoldDepth = 0;

HANDLE inputHandle(void) { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE outputHandle(void) { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

void removePending(void) {
  int fd;
  const char* path = takePendingRemoval(&fd);
  if (!path) return;
  // Closed first, so that the removal is done at once rather than at the process's end.
  if (fd >= 0) _close(fd);
  wchar_t wide[kWidePathMax];
  if (utf8ToWide(path, wide, kWidePathMax) != 0) return;
  SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
  // The file is still open (shared for deletion): it goes when the process ends.
  DeleteFileW(wide);
}

void runRestorers(void) {
  if (InterlockedExchange(&gRestoring, 1) != 0) return;
  runRegisteredRestorers();
  removePending();
  termRestore();
  gRestoring = 0;
}

void atExitRestore(void) { runRestorers(); }

// Ctrl+C, Ctrl+Break, the console closed, a log-off: as a fatal signal on Linux.
BOOL WINAPI onConsoleEvent(DWORD event) {
  while (gHoldDepth > 0) Sleep(1);
  runRestorers();
  fflush(nullptr);
  // The shell's next prompt on a line of its own, as a Linux shell gives it after a
  // program Ctrl+C ended; nobody sees a closed console.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    HANDLE out = isConsole(outputHandle()) ? outputHandle() : GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (isConsole(out)) WriteConsoleW(out, L"\n", 1, &written, nullptr);
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  runRestorers();
  return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) { runRestorers(); }

// ---- Keys: console events in the byte language of a terminal (console_keys.h) -----

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4).
int modifierParam(DWORD state) {
  int bits = 0;
  if (state & SHIFT_PRESSED) bits |= 1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) bits |= 2;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) bits |= 4;
  return bits + 1;
}

int namedSequence(WORD vk, int mod, char* out) {
  char letter = 0;
  int tilde = 0;
  bool ss3 = false;
  switch (vk) {
    case VK_UP: letter = 'A'; break;
    case VK_DOWN: letter = 'B'; break;
    case VK_RIGHT: letter = 'C'; break;
    case VK_LEFT: letter = 'D'; break;
    case VK_HOME: letter = 'H'; break;
    case VK_END: letter = 'F'; break;
    case VK_CLEAR: letter = 'E'; break;
    case VK_F1: letter = 'P', ss3 = true; break;
    case VK_F2: letter = 'Q', ss3 = true; break;
    case VK_F3: letter = 'R', ss3 = true; break;
    case VK_F4: letter = 'S', ss3 = true; break;
    case VK_INSERT: tilde = 2; break;
    case VK_DELETE: tilde = 3; break;
    case VK_PRIOR: tilde = 5; break;
    case VK_NEXT: tilde = 6; break;
    case VK_F5: tilde = 15; break;
    case VK_F6: tilde = 17; break;
    case VK_F7: tilde = 18; break;
    case VK_F8: tilde = 19; break;
    case VK_F9: tilde = 20; break;
    case VK_F10: tilde = 21; break;
    case VK_F11: tilde = 23; break;
    case VK_F12: tilde = 24; break;
    default: return 0;
  }
  if (tilde) {
    if (mod > 1) return snprintf(out, 16, "\x1b[%d;%d~", tilde, mod);
    return snprintf(out, 16, "\x1b[%d~", tilde);
  }
  if (mod > 1) return snprintf(out, 16, "\x1b[1;%d%c", mod, letter);
  return snprintf(out, 16, ss3 ? "\x1bO%c" : "\x1b[%c", letter);
}

}  // namespace

int consoleKeyBytes(const KEY_EVENT_RECORD& k, char* out) {
  DWORD state = k.dwControlKeyState;
  int mod = modifierParam(state);
  if (int n = namedSequence(k.wVirtualKeyCode, mod, out)) return n;
  wchar_t ch = k.uChar.UnicodeChar;
  if (k.wVirtualKeyCode == VK_TAB && (state & SHIFT_PRESSED)) return snprintf(out, 16, "\x1b[Z");
  bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  // Alt with a letter gives no character in some consoles: the key's own letter then.
  if (ch == 0 && alt && !ctrl && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z')
    ch = wchar_t(k.wVirtualKeyCode - 'A' + 'a');
  if (ch == 0 && ctrl && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z')
    ch = wchar_t(k.wVirtualKeyCode - 'A' + 1);
  // Some consoles (Wine's) give these keys without their character.
  if (ch == 0) {
    switch (k.wVirtualKeyCode) {
      case VK_ESCAPE: ch = 0x1b; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_BACK: ch = 0x08; break;
      case VK_TAB: ch = '\t'; break;
      default: break;
    }
  }
  if (ch == 0) return 0;
  int n = 0;
  // AltGr is Ctrl+Alt and types a character of its own.
  if (alt && !ctrl) out[n++] = 0x1b;
  // A character beyond the BMP comes as two key events, its surrogate halves: the
  // first is kept until the second completes it.
  static wchar_t highHalf = 0;
  wchar_t pair[3] = {ch, 0, 0};
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    highHalf = ch;
    return 0;
  }
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    if (highHalf == 0) return n;  // a lone low half: no character
    pair[0] = highHalf;
    pair[1] = ch;
  }
  highHalf = 0;
  char utf8[8];
  if (wideToUtf8(pair, utf8, sizeof utf8) != 0) return n;
  size_t len = strlen(utf8);
  memcpy(out + n, utf8, len);
  return n + int(len);
}

namespace {
bool gMouseReports = false;
DWORD gButtonsBefore = 0;

int sgrReport(int button, const COORD& at, char* out, int cap) {
  char one[32];
  int len = snprintf(one, sizeof one, "\x1b[<%d;%d;%dM", button, at.X + 1, at.Y + 1);
  if (len > cap) return 0;
  memcpy(out, one, size_t(len));
  return len;
}
}  // namespace

void consoleReportMouse(bool on) {
  gMouseReports = on;
  gButtonsBefore = 0;
}

int consoleMouseBytes(const MOUSE_EVENT_RECORD& m, char* out, int cap) {
  if (!gMouseReports) return 0;
  if (m.dwEventFlags & MOUSE_WHEELED) {
    int delta = short(HIWORD(m.dwButtonState));
    int notches = (delta < 0 ? -delta : delta) / WHEEL_DELTA;
    if (notches == 0) notches = 1;
    int n = 0;
    for (int i = 0; i < notches; i++) {
      int len = sgrReport(delta > 0 ? 64 : 65, m.dwMousePosition, out + n, cap - n);
      if (len == 0) break;
      n += len;
    }
    return n;
  }
  if (m.dwEventFlags != 0 && m.dwEventFlags != DOUBLE_CLICK) return 0;
  bool pressed = (m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) && !(gButtonsBefore & FROM_LEFT_1ST_BUTTON_PRESSED);
  gButtonsBefore = m.dwButtonState;
  return pressed ? sgrReport(0, m.dwMousePosition, out, cap) : 0;
}

namespace {

// Reads console events until there are bytes, the time is up or a resize comes.
int readConsoleKeys(HANDLE in, uint8_t* buf, int cap, int timeoutMs, int* got) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      DWORD spent = GetTickCount() - start;
      wait = spent >= DWORD(timeoutMs) ? 0 : DWORD(timeoutMs) - spent;
    }
    DWORD r = WaitForSingleObject(in, wait);
    if (r == WAIT_TIMEOUT) return -1;
    if (r != WAIT_OBJECT_0) return 0;
    INPUT_RECORD records[16];
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, 16, &n)) return 0;
    bool resized = false;
    for (DWORD i = 0; i < n; i++) {
      const INPUT_RECORD& e = records[i];
      if (e.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized = true;
      } else if (e.EventType == MOUSE_EVENT) {
        *got += consoleMouseBytes(e.Event.MouseEvent, reinterpret_cast<char*>(buf) + *got, cap - *got);
      } else if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown) {
        char bytes[16];
        int len = consoleKeyBytes(e.Event.KeyEvent, bytes);
        for (int rep = 0; rep < (e.Event.KeyEvent.wRepeatCount ? e.Event.KeyEvent.wRepeatCount : 1); rep++) {
          if (*got + len > cap) break;
          memcpy(buf + *got, bytes, size_t(len));
          *got += len;
        }
      }
    }
    if (resized) gTermRedrawPending = 1;
    if (*got > 0) return 1;
    if (resized) return -2;
  }
}

// ---- Writes to the console window ----------------------------------------------
// The line console speaks a terminal's few sequences (column, cursor shown or hidden,
// colours); on a console window they become the console's own calls.

WORD gDefaultAttributes = 0x07;
bool gHaveDefaultAttributes = false;

void consoleText(HANDLE h, const char* s, size_t n) {
  static wchar_t wide[8192];
  while (n > 0) {
    size_t piece = n > 4096 ? 4096 : n;
    // Never split a UTF-8 sequence between two pieces.
    while (piece < n && piece > 0 && (uint8_t(s[piece]) & 0xC0) == 0x80) piece--;
    int w = MultiByteToWideChar(CP_UTF8, 0, s, int(piece), wide, int(sizeof wide / sizeof wide[0]));
    DWORD done;
    if (w > 0) WriteConsoleW(h, wide, DWORD(w), &done, nullptr);
    s += piece;
    n -= piece;
  }
}

void consoleSgr(HANDLE h, const int* params, int count) {
  if (!gHaveDefaultAttributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(h, &info)) gDefaultAttributes = info.wAttributes;
    gHaveDefaultAttributes = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  WORD attr = GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : gDefaultAttributes;
  if (count == 0) attr = gDefaultAttributes;
  for (int i = 0; i < count; i++) {
    int p = params[i];
    if (p == 0) attr = gDefaultAttributes;
    else if (p >= 30 && p <= 37) attr = WORD((attr & ~0x0F) | dosColorToAnsi(p - 30));
    else if (p >= 90 && p <= 97) attr = WORD((attr & ~0x0F) | 8 | dosColorToAnsi(p - 90));
    else if (p >= 40 && p <= 47) attr = WORD((attr & ~0xF0) | dosColorToAnsi(p - 40) << 4);
    else if (p >= 100 && p <= 107) attr = WORD((attr & ~0xF0) | (8 | dosColorToAnsi(p - 100)) << 4);
  }
  SetConsoleTextAttribute(h, attr);
}

void consoleCursorShown(HANDLE h, bool shown) {
  CONSOLE_CURSOR_INFO ci;
  if (!GetConsoleCursorInfo(h, &ci)) return;
  ci.bVisible = shown;
  SetConsoleCursorInfo(h, &ci);
}

void consoleColumn(HANDLE h, int column) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info)) return;
  COORD at = {SHORT(column - 1), info.dwCursorPosition.Y};
  if (at.X >= info.dwSize.X) at.X = SHORT(info.dwSize.X - 1);
  SetConsoleCursorPosition(h, at);
}

void writeConsole(HANDLE h, const char* s, size_t n) {
  size_t i = 0, textStart = 0;
  while (i < n) {
    if (s[i] != 0x1b || i + 1 >= n || s[i + 1] != '[') {
      i++;
      continue;
    }
    consoleText(h, s + textStart, i - textStart);
    size_t j = i + 2;
    bool priv = j < n && s[j] == '?';
    if (priv) j++;
    int params[8], count = 0, value = -1;
    while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
      if (s[j] == ';') {
        if (count < 8) params[count++] = value < 0 ? 0 : value;
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (s[j] - '0');
      }
      j++;
    }
    if (value >= 0 && count < 8) params[count++] = value;
    char final = j < n ? s[j] : 0;
    if (final == 'm' && !priv) consoleSgr(h, params, count);
    else if (final == 'G' && !priv) consoleColumn(h, count ? params[0] : 1);
    else if (priv && count == 1 && params[0] == 25 && (final == 'h' || final == 'l'))
      consoleCursorShown(h, final == 'h');
    i = j < n ? j + 1 : n;
    textStart = i;
  }
  consoleText(h, s + textStart, n - textStart);
}

}  // namespace

bool stdinIsTty(void) { return isConsole(inputHandle()); }
bool stdoutIsTty(void) { return isConsole(outputHandle()); }

int termEnterRaw(void) {
  HANDLE in = inputHandle();
  if (!isConsole(in)) return -1;
  if (gRawActive) return 0;
  DWORD mode;
  if (!GetConsoleMode(in, &mode)) return -1;
  if (!gHaveSavedMode) {
    gSavedInputMode = mode;
    gHaveSavedMode = 1;
  }
  // Keys one by one without echo; Ctrl+C stays the console's (as a signal key), the
  // window's size changes come as events, and a click does not start a selection.
  DWORD raw = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
  if (!SetConsoleMode(in, raw)) return -1;
  gRawActive = 1;
  return 0;
}

void termRestore(void) {
  if (gRawActive && gHaveSavedMode) SetConsoleMode(inputHandle(), gSavedInputMode);
  gRawActive = 0;
}

// A Windows console has no job control: nothing suspends the program.
void termSetSuspendHooks(void (*)(void), void (*)(void)) {}

bool termTakeRedraw(void) {
  if (!gTermRedrawPending) return false;
  gTermRedrawPending = 0;
  return true;
}

void termInstallHandlers(void) {
  if (gHandlersInstalled) return;
  gHandlersInstalled = true;
  atexit(atExitRestore);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(onCrash);
  signal(SIGABRT, onAbort);
}

int termWakeFd(void) { return -1; }
void termDrainWake(void) {}

void writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  if (fd == 1 || fd == 2) {
    HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (isConsole(h)) {
      writeConsole(h, p, n);
      return;
    }
  }
  while (n > 0) {
    unsigned piece = n > 1u << 30 ? 1u << 30 : unsigned(n);
    int w = _write(fd, p, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

int termReadInput(uint8_t* buf, int cap, int timeoutMs, int* got) {
  *got = 0;
  HANDLE in = inputHandle();
  if (isConsole(in)) return readConsoleKeys(in, buf, cap, timeoutMs, got);
  // A pipe or a file: bytes as they come, as on Linux.
  DWORD n = 0;
  if (!ReadFile(in, buf, DWORD(cap), &n, nullptr) || n == 0) return 0;
  *got = int(n);
  return 1;
}

bool termWritableNow(int) { return true; }

// Writes to a closed pipe fail with an error on Windows; nothing to switch off.
void termIgnoreBrokenPipe(void) {}

// The C library's signals on Windows; Ctrl+C, Ctrl+Break and closing the console come
// as console events (onConsoleEvent) instead.
int termFatalSignals(int* out, int cap) {
  static const int kFatal[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT, SIGSEGV, SIGFPE, SIGILL};
  int n = int(sizeof kFatal / sizeof kFatal[0]);
  for (int i = 0; i < n && i < cap; i++) out[i] = kFatal[i];
  return n;
}

void termFatalSignalSet(sigset_t* set) { *set = 0; }

// A console event meanwhile waits for the end of the block, as a blocked signal would.
FatalSignalBlock::FatalSignalBlock() : old(0) {
  int saved = errno;
  InterlockedIncrement(&gHoldDepth);
  errno = saved;
}

FatalSignalBlock::~FatalSignalBlock() {
  int saved = errno;
  if (gHoldDepth > 0) InterlockedDecrement(&gHoldDepth);
  errno = saved;
}
