// Terminal ownership shared by line mode and full-screen mode: raw keyboard input,
// and putting everything back on every way out (exit, fatal signals, suspend).
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

bool stdinIsTty(void);
bool stdoutIsTty(void);

// Input side raw (no echo, no line editing, no flow control); output processing and
// signal keys stay on. Idempotent. 0, or -1 when stdin is not a terminal.
int termEnterRaw(void);
// Puts back the terminal settings saved by the first termEnterRaw. Idempotent,
// async-signal-safe.
void termRestore(void);

// Restorers run in reverse order of registration at exit() and on SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (then the signal's default action ends the process). They must be
// async-signal-safe: write(2), tcsetattr, unlink and the like.
void termAddRestorer(void (*fn)(void));
void termRemoveRestorer(void (*fn)(void));

// Suspend (SIGTSTP) runs the restorers' counterpart `leave`, stops, and on SIGCONT runs
// `resume` (re-enters raw mode first). Both must be async-signal-safe; anything heavier
// waits for termTakeRedraw.
void termSetSuspendHooks(void (*leave)(void), void (*resume)(void));

// Set by SIGCONT and SIGWINCH; the key reader returns to its caller's idle hook.
extern volatile sig_atomic_t gTermRedrawPending;
// True once, after a resume or resize, then false until the next one.
bool termTakeRedraw(void);

// Installs the signal handlers (once). Called by keysOpen and by the screen set-up.
// Besides SIGINT, SIGTERM, SIGHUP and SIGQUIT the crash signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) run the restorers too, then take their default action.
void termInstallHandlers(void);

// Read end of a pipe that SIGCONT and SIGWINCH write a byte to, so a key reader that
// polls it together with its input never sleeps through a redraw request; -1 when the
// pipe could not be made. termDrainWake empties it.
int termWakeFd(void);
void termDrainWake(void);

// A file being created: removed if the program ends (exit or signal) before the
// caller clears it with nullptr, so no half-written file is left behind.
void termSetPendingRemoval(const char* path);

// Writes the whole buffer to fd, retrying on EINTR. Async-signal-safe.
void writeAll(int fd, const void* data, size_t n);

// Reads what standard input holds into buf (at most cap bytes), waiting up to timeoutMs
// (-1: as long as it takes). 1: bytes read (*got), 0: end of input, -1: timed out,
// -2: interrupted (a signal, or a resume or resize that wants the screen redrawn).
// A console that reports keys as events gives them in the terminal's byte language.
int termReadInput(uint8_t* buf, int cap, int timeoutMs, int* got);
// Whether a write to fd would not block now. Async-signal-safe.
bool termWritableNow(int fd);
// A reader that went away makes a write fail instead of ending the program.
void termIgnoreBrokenPipe(void);
// No fatal signal is handled between hold and release (a file's name changes and the
// note of what to remove at exit change together). Pairs nest.
void termHoldSignals(void);
void termReleaseSignals(void);
