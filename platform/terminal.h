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

// Restorers run in reverse order of registration at exit() and on every fatal signal
// (then the signal's default action ends the process, so the exit status tells it).
// They must be async-signal-safe: write(2), tcsetattr, unlink, kill and the like.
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

// The fatal signals: every one whose default action ends the process, except KILL and
// STOP (which cannot be caught) and XFSZ (ignored, see termInstallHandlers). The
// real-time signals are among them. Gives the count; at most cap are stored.
inline constexpr int kMaxFatalSignals = 64;
int termFatalSignals(int* out, int cap);
// The same as a set, for code that must not be interrupted by them (blocked around a
// change of what is to be removed at exit).
void termFatalSignalSet(sigset_t* set);
// Holds the fatal signals back for its lifetime: no signal may fall between a change
// of a file's name and the note of what to remove at exit. errno survives the unblock.
struct FatalSignalBlock {
  sigset_t old;
  FatalSignalBlock();
  ~FatalSignalBlock();
  FatalSignalBlock(const FatalSignalBlock&) = delete;
  FatalSignalBlock& operator=(const FatalSignalBlock&) = delete;
};

// Installs the signal handlers (once); every program calls it first. Each fatal signal
// runs the restorers and the pending removal, then takes its default action; one that
// was ignored at start stays ignored (nohup), but a crash signal is always caught.
// SIGPIPE is among them for a program that does not ignore it itself.
void termInstallHandlers(void);

// Read end of a pipe that SIGCONT and SIGWINCH write a byte to, so a key reader that
// polls it together with its input never sleeps through a redraw request; -1 when the
// pipe could not be made. termDrainWake empties it.
int termWakeFd(void);
void termDrainWake(void);

// A file being created: removed if the program ends (exit or signal) before the
// caller clears it with nullptr, so no half-written file is left behind. fd, when
// given, is closed first: a FUSE file system turns the removal of an open file into a
// rename to a hidden name of its own, which would stay.
void termSetPendingRemoval(const char* path, int fd = -1);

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
